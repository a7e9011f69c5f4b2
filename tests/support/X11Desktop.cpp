#include "support/X11Desktop.h"

#include "support/EventLoop.h"

namespace murvel::test {

namespace {

QCoro::Task<> collectTarget(TextInsertion& insertion, std::shared_ptr<std::optional<std::optional<InsertionTarget>>> out)
{
    *out = co_await insertion.captureTarget({});
}

} // namespace

std::optional<TextInsertion::Services> X11Desktop::services()
{
    if (!pasteboard || !primarySelection)
        return std::nullopt;
    return TextInsertion::Services{accessibility, workspace, clock, *pasteboard, *primarySelection, keys, input};
}

std::optional<InsertionTarget> X11Desktop::captureTarget(TextInsertion& insertion)
{
    auto result = std::make_shared<std::optional<std::optional<InsertionTarget>>>();
    collectTarget(insertion, result);
    if (!waitUntil([&] { return result->has_value(); }))
        return std::nullopt;
    return **result;
}

} // namespace murvel::test
