/*
 * Looks up the exit status and reason word of an outcome in one constant table, indexed directly
 * by the enum's value.
 */
#include "CommandLine/Outcome.h"

namespace
{
struct Entry
{
    int status;
    const char* reason;
};

// By Outcome::Kind.
constexpr Entry entries[] = {
    { 0, "complete" },        { 0, "ready" },         { 0, "listed" },           { 0, "help" },
    { 0, "version" },         { 1, "failed" },
    { 1, "declined" },        { 2, "usage" },         { 3, "file-refused" },     { 4, "not-connected" },
    { 4, "not-a-controller" }, { 5, "access-denied" }, { 6, "transfer-failed" }, { 7, "busy" },
    { 130, "interrupted" },
};
// Checks the count only: entries in the wrong order still compile, so a new Kind needs its row at
// the same position.
static_assert(std::size(entries) == Outcome::interrupted + 1, "one entry per outcome");
} // namespace

int Outcome::exitStatus(Kind kind)
{
    return entries[kind].status;
}

const char* Outcome::reason(Kind kind)
{
    return entries[kind].reason;
}
