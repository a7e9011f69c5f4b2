#pragma once

#include "dictation/TextInsertion.h"
#include "fakes/FakeAccessibility.h"
#include "fakes/FakeClock.h"
#include "fakes/FakeInputService.h"
#include "fakes/FakeKeySender.h"
#include "fakes/FakePasteboard.h"
#include "fakes/FakeWorkspace.h"

namespace murvel::test {

// Everything a TextInsertion talks to, faked: Murvel, an editor (in front) and a browser are running.
struct FakeDesktop {
    static constexpr qint64 editor = 200;
    static constexpr qint64 browser = 300;

    FakeDesktop()
    {
        workspace.launch(workspace.ownID, "Murvel");
        workspace.launch(editor, "Editor");
        workspace.launch(browser, "Browser");
        workspace.frontmost = {editor};
    }

    TextInsertion::Services services()
    {
        return {accessibility, workspace, clock, pasteboard, primarySelection, keys, input};
    }

    static std::shared_ptr<FakeElement> textField(int id, qint64 process, AXReply<QString> subrole = {ax::noValue, {}})
    {
        return std::make_shared<FakeElement>(id, process, "AXTextField", std::move(subrole));
    }

    FakeAccessibility accessibility;
    FakeWorkspace workspace;
    FakeClock clock;
    FakePasteboard pasteboard;
    FakePasteboard primarySelection;
    FakeKeySender keys;
    FakeInputService input;
};

} // namespace murvel::test
