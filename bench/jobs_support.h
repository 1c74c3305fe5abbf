#pragma once

// What the benchmarks of jobs share: jobs that differ from each other in a number of texts.
#include "jobs/job_file.h"

#include <utility>

namespace Bench {

// Two jobs of `saved` whose first `differing` texts differ: applying one after the other,
// each apply writes that many objects (and what changes by itself, where `saved` holds it).
inline std::pair<Jobs::Job, Jobs::Job> twoJobs(const Jobs::Job &saved, int differing)
{
    std::pair<Jobs::Job, Jobs::Job> jobs{saved, saved};
    int changed = 0;
    for (std::size_t i = 0; i < saved.objects.size() && changed < differing; ++i) {
        if (saved.objects[i].kind != Devices::kindNumber(Devices::ObjectKind::Text))
            continue;
        jobs.first.objects[i].values.Text = QStringLiteral("Lot A %1").arg(i);
        jobs.second.objects[i].values.Text = QStringLiteral("Lot B %1").arg(i);
        ++changed;
    }
    return jobs;
}

} // namespace Bench
