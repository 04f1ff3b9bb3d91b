#pragma once

#include <QtGlobal>

// One budget of memory for every long job at once. Each job under way (an open, a big edit, a copy, a
// save's snapshot) holds a claim on what it still expects to take; a new one fits only in what the
// system has available less every claim, so that two jobs that each fit alone cannot together take
// more than there is.
class MemoryClaim
{
public:
    MemoryClaim();
    ~MemoryClaim();
    MemoryClaim(const MemoryClaim &) = delete;
    MemoryClaim &operator=(const MemoryClaim &) = delete;

    // From now on, the job expects to take `bytes` more than it took so far (never less than 0).
    void set(qint64 bytes);
    qint64 bytes() const { return claimed; }

private:
    qint64 claimed = 0;
};

// Memory a new job may take: what the system has available, less what every claim still expects to
// take; -1 when the system does not tell.
qint64 memory_free();
