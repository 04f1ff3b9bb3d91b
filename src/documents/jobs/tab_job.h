#pragma once

#include "documents/text/memory_budget.h"

#include <QString>
#include <QtGlobal>

// The work of one job (see Job): opening a document, a big paste or edit, a copy, a save, done a
// step at a time. While it runs, its tab's document can be read, scrolled and copied from, not
// changed. Whatever ends it (success, failure, cancel, an exception, the tab closing), destroying it
// leaves the document and its file whole: as they were before it, or, once commit() was called, as
// it made them.
class TabJob
{
public:
    enum class Kind {
        Open,
        Edit,
        Copy,
        Save,
    };

    TabJob() = default;
    virtual ~TabJob() = default;
    TabJob(const TabJob &) = delete;
    TabJob &operator=(const TabJob &) = delete;

    virtual Kind kind() const = 0;
    // Whether Cancel lets it run to its end instead, since it cannot stop half-way.
    virtual bool finishes_when_cancelled() const { return false; }
    // Works for about `budget_ms` milliseconds (always some part of the work). True while there is more
    // to do; false once it is all done or it failed (error() then says why).
    virtual bool step(qint64 budget_ms) = 0;
    // Why it failed, as a sentence in the user's terms; null while it has not.
    virtual QString error() const = 0;
    // How far it came, in units of its own (bytes, characters), of `total()`; a total of 0 when it
    // cannot tell.
    virtual qint64 done() const = 0;
    virtual qint64 total() const = 0;
    // The job is over and succeeded: what it did stays when it goes.
    virtual void commit() = 0;

    // Claims `bytes` of memory for the job, which it takes as it goes: after each step, what it still
    // expects to take is renewed (see renew_claim()).
    void claim_memory(qint64 bytes)
    {
        claimed = bytes;
        renew_claim();
    }
    // By default, done() of total() of the claim is taken.
    virtual void renew_claim()
    {
        const qint64 all = total();
        memory.set(all > 0 ? claimed - qint64(double(claimed) * double(done()) / double(all)) : claimed);
    }

    // What the person reads of it: "Opening notes.txt…", "Saving notes.txt…"; its owner names it.
    QString title;

protected:
    MemoryClaim memory;

private:
    qint64 claimed = 0;
};
