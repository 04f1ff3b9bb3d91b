#include "documents/text/memory_budget.h"

#include "documents/files/system_file.h"

#include <algorithm>
#include <vector>

namespace {

// The claims that live, in the order they were made. The program runs its jobs on one thread.
std::vector<const MemoryClaim *> &claims()
{
    static std::vector<const MemoryClaim *> all;
    return all;
}

} // namespace

MemoryClaim::MemoryClaim() { claims().push_back(this); }

MemoryClaim::~MemoryClaim() { std::erase(claims(), this); }

void MemoryClaim::set(qint64 bytes) { claimed = qMax<qint64>(0, bytes); }

qint64 memory_free()
{
    const qint64 available = available_memory();
    if (available < 0) {
        return -1;
    }
    qint64 promised = 0;
    for (const MemoryClaim *claim : claims()) {
        promised += claim->bytes();
    }
    return qMax<qint64>(0, available - promised);
}
