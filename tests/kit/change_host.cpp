/*
 * Starts the host process for the change-put tests, reads what it prints, and compares grids.
 */
#include "change_host.h"

#include <algorithm>
#include <chrono>

namespace varnel::test {

ChangeHost::ChangeHost(bool takesChanges)
    : process_(QStringLiteral(CHANGE_HOST), {QString::number(kWidth), QString::number(kHeight), QString::number(kFill),
                                             takesChanges ? QString() : QStringLiteral("--without-changes")})
{
}

// Waits up to ten seconds, so a put that never arrives fails the test instead of hanging it.
std::string ChangeHost::NextPut() { return process_.NextLine(std::chrono::seconds(10)).toStdString(); }

bool SameCells(const Grid& a, const Grid& b)
{
    // Sizes come first, so Row is asked for rows both grids have.
    if (a.Width() != b.Width() || a.Height() != b.Height())
        return false;
    for (int y = 0; y < a.Height(); ++y)
        if (!std::ranges::equal(a.Row(y), b.Row(y)))
            return false;
    return true;
}

} // namespace varnel::test
