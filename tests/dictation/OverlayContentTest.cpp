#include "app/Translations.h"
#include "dictation/LevelBars.h"
#include "dictation/OverlayContent.h"
#include "dictation/OverlayView.h"

#include <gtest/gtest.h>
#include <functional>

using namespace murvel;
using Phase = Dictation::Phase;
using State = OverlayContent::State;
using Symbol = OverlayContent::Symbol;
using Tint = OverlayContent::Tint;

namespace {

State inPhase(Phase phase, std::function<void(State&)> adjust = {})
{
    State state;
    state.phase = phase;
    state.destinationLabel = QStringLiteral("Insert into Kate");
    state.hasShortcutCenter = true;
    state.triggerDescription = QStringLiteral("Right Alt");
    if (adjust)
        adjust(state);
    return state;
}

State idleWith(MessageKind kind, const QString& message = QStringLiteral("A message"))
{
    return inPhase(Phase::idle, [&](State& s) {
        s.messageKind = kind;
        s.message = message;
    });
}

QString repeated(const QString& unit, int times)
{
    QString text;
    for (int i = 0; i < times; ++i)
        text += unit;
    return text;
}

} // namespace

struct TitleCase {
    const char* name;
    State state;
    QString title;
    Tint tint;
};

TEST(OverlayContentTest, TitleFollowsPhaseAndLiveText)
{
    const QString words = QStringLiteral("hello there");
    const TitleCase cases[] = {
        {"recording before speech", inPhase(Phase::recording), "Start speaking…", Tint::secondary},
        {"loading only counts once speech was heard",
         inPhase(Phase::recording, [](State& s) { s.modelLoading = true; }), "Start speaking…", Tint::secondary},
        {"recording after speech", inPhase(Phase::recording, [](State& s) { s.heardSpeech = true; }), "Recognizing…",
         Tint::secondary},
        {"recording while the voice pack loads",
         inPhase(Phase::recording, [](State& s) { s.heardSpeech = s.modelLoading = true; }), "Loading the voice pack…",
         Tint::secondary},
        {"recording with live text",
         inPhase(Phase::recording, [&](State& s) { s.heardSpeech = true, s.liveTranscript = words; }), words, Tint::primary},
        {"finishing", inPhase(Phase::finishing), "Transcribing…", Tint::secondary},
        {"finishing while the voice pack loads", inPhase(Phase::finishing, [](State& s) { s.modelLoading = true; }),
         "Loading the voice pack…", Tint::secondary},
        {"finishing with live text", inPhase(Phase::finishing, [&](State& s) { s.liveTranscript = words; }), words,
         Tint::primary},
        {"cancelling never shows live text", inPhase(Phase::cancelling, [&](State& s) { s.liveTranscript = words; }),
         "Cancelling…", Tint::secondary},
        {"inserting", inPhase(Phase::inserting), "Inserting…", Tint::secondary},
        {"inserting shows the words", inPhase(Phase::inserting, [&](State& s) { s.liveTranscript = words; }), words,
         Tint::primary},
        {"waiting for held keys wins over the words",
         inPhase(Phase::inserting, [&](State& s) { s.liveTranscript = words, s.waitingForKeys = true; }),
         "Release the Keys to Insert…", Tint::secondary},
        {"idle shows the message as it is", idleWith(MessageKind::success, "Inserted into Kate"), "Inserted into Kate",
         Tint::primary},
        {"idle ignores a leftover transcript",
         inPhase(Phase::idle, [&](State& s) { s.liveTranscript = words, s.message = "Cancelled"; }), "Cancelled",
         Tint::primary},
    };
    for (const TitleCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(OverlayContent::title(c.state), c.title);
        EXPECT_EQ(OverlayContent::titleTint(c.state), c.tint);
    }
}

TEST(OverlayContentTest, LiveTextKeepsTheNewestCharactersThatFitTheBudget)
{
    QString ascii;
    for (int i = 0; i < 100; ++i)
        ascii += QChar('a' + i % 26);
    const QString chinese = repeated(QStringLiteral("语"), 49) + QStringLiteral("音");
    const QString crlf = repeated(QStringLiteral("ab\r\n"), 28); // 84 characters, 112 code units
    const QString mixed = repeated(QStringLiteral("字"), 45) + QStringLiteral("ok");
    const QString accented = repeated(QStringLiteral("e\u0301"), 47); // each one wide character

    const struct {
        const char* name;
        QString transcript;
        QString shown;
    } cases[] = {
        {"100 ASCII characters", ascii, QStringLiteral("…") + ascii.right(83)},
        {"83 ASCII characters fit", ascii.right(83), ascii.right(83)},
        {"84 ASCII characters", ascii.right(84), QStringLiteral("…") + ascii.right(83)},
        {"50 Chinese characters", chinese, QStringLiteral("…") + chinese.right(46)},
        {"46 Chinese characters fit", chinese.right(46), chinese.right(46)},
        {"carriage return and line feed count once", crlf, QStringLiteral("…") + crlf.mid(1)},
        {"ASCII and wide characters together", mixed, QStringLiteral("…") + mixed.right(46)},
        {"a letter with its accent is one character", accented, QStringLiteral("…") + accented.right(92)},
        {"short text", QStringLiteral("hi"), QStringLiteral("hi")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(OverlayContent::transcriptTail(c.transcript), c.shown);
    }
    const State recording = inPhase(Phase::recording, [&](State& s) { s.liveTranscript = ascii; });
    EXPECT_EQ(OverlayContent::title(recording), QStringLiteral("…") + ascii.right(83));
}

TEST(OverlayContentTest, HintSaysHowToFinishAndWhereTheWordsGo)
{
    const struct {
        const char* name;
        State state;
        std::optional<QString> hint;
    } cases[] = {
        {"tap-started", inPhase(Phase::recording), "Right Alt to finish · Insert into Kate"},
        {"trigger still held", inPhase(Phase::recording, [](State& s) { s.isHolding = true; }),
         "Release to finish · Insert into Kate"},
        {"trigger failed to register", inPhase(Phase::recording, [](State& s) { s.triggerDescription.reset(); }),
         "Insert into Kate · Esc to cancel"},
        {"no shortcut centre", inPhase(Phase::recording, [](State& s) {
             s.hasShortcutCenter = false;
             s.triggerDescription.reset();
         }),
         "Insert into Kate · Esc to cancel"},
        {"none with live text", inPhase(Phase::recording, [](State& s) { s.liveTranscript = "words"; }), std::nullopt},
        {"none while finishing", inPhase(Phase::finishing), std::nullopt},
        {"none when idle", idleWith(MessageKind::info), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(OverlayContent::hint(c.state), c.hint);
    }
}

TEST(OverlayContentTest, RecordingTimeInMinutesAndSecondsOnlyWhileRecording)
{
    const struct {
        double elapsed;
        const char* shown;
    } cases[] = {{0, "0:00"}, {7.9, "0:07"}, {65, "1:05"}, {3600, "60:00"}};
    for (const auto& c : cases)
        EXPECT_EQ(OverlayContent::recordingTime(inPhase(Phase::recording, [&](State& s) { s.elapsed = c.elapsed; })),
                  QString(c.shown));
    EXPECT_EQ(OverlayContent::recordingTime(inPhase(Phase::finishing, [](State& s) { s.elapsed = 3; })), std::nullopt);
}

TEST(OverlayContentTest, SymbolByPhaseMessageAndMotion)
{
    const struct {
        const char* name;
        State state;
        Symbol symbol;
        Tint tint;
    } cases[] = {
        {"finishing", inPhase(Phase::finishing), Symbol::spinner, Tint::secondary},
        {"cancelling", inPhase(Phase::cancelling), Symbol::spinner, Tint::secondary},
        {"inserting", inPhase(Phase::inserting), Symbol::spinner, Tint::secondary},
        {"recording", inPhase(Phase::recording), Symbol::levelBars, Tint::secondary},
        {"recording, speech heard", inPhase(Phase::recording, [](State& s) { s.heardSpeech = true; }), Symbol::levelBars,
         Tint::orange},
        {"recording, reduced motion", inPhase(Phase::recording, [](State& s) { s.reduceMotion = true; }),
         Symbol::microphone, Tint::secondary},
        {"recording, reduced motion, speech heard",
         inPhase(Phase::recording, [](State& s) { s.reduceMotion = s.heardSpeech = true; }), Symbol::microphone,
         Tint::orange},
        {"success", idleWith(MessageKind::success), Symbol::success, Tint::green},
        {"cancelled", idleWith(MessageKind::cancelled), Symbol::cancelled, Tint::secondary},
        {"problem", idleWith(MessageKind::problem), Symbol::problem, Tint::orange},
        {"copied", idleWith(MessageKind::copied), Symbol::copied, Tint::secondary},
        {"info", idleWith(MessageKind::info), Symbol::info, Tint::secondary},
        {"a message kind left from before does not matter while busy",
         inPhase(Phase::finishing, [](State& s) { s.messageKind = MessageKind::problem; }), Symbol::spinner,
         Tint::secondary},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(OverlayContent::symbol(c.state), c.symbol);
        EXPECT_EQ(OverlayContent::symbolTint(c.state), c.tint);
    }
}

TEST(OverlayContentTest, OnlyAProblemMessageMayTakeFourLines)
{
    EXPECT_EQ(OverlayContent::titleLineLimit(idleWith(MessageKind::problem)), 4);
    for (MessageKind kind : {MessageKind::info, MessageKind::success, MessageKind::cancelled, MessageKind::copied})
        EXPECT_EQ(OverlayContent::titleLineLimit(idleWith(kind)), 2);
    EXPECT_EQ(OverlayContent::titleLineLimit(inPhase(Phase::finishing, [](State& s) { s.messageKind = MessageKind::problem; })), 2);
}

TEST(OverlayContentTest, LevelBarsRiseFromFivePixelsWithTheMiddleOneTallest)
{
    const struct {
        float level;
        double heights[5];
    } cases[] = {
        {0, {5, 5, 5, 5, 5}},
        {1, {13, 17, 21, 17, 13}},
        {0.5, {9, 11, 13, 11, 9}},
        {1.7f, {13, 17, 21, 17, 13}}, // out of range levels are clamped
        {-0.3f, {5, 5, 5, 5, 5}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.level);
        for (int i = 0; i < LevelBars::barCount; ++i)
            EXPECT_DOUBLE_EQ(LevelBars::barHeight(c.level, i), c.heights[i]) << "bar " << i;
    }
}

TEST(OverlayContentTest, PanelGoesToTheBottomCentreOfTheScreenUnderThePointer)
{
    using Area = OverlayView::ScreenArea;
    const Area left{QRect(0, 0, 1920, 1080), QRect(0, 28, 1920, 1012)}; // a top bar and a bottom dock
    const Area right{QRect(1920, 0, 1280, 800), QRect(1920, 0, 1280, 770)};
    const QList<Area> screens{left, right};
    const struct {
        const char* name;
        std::optional<qsizetype> main;
        QPoint cursor;
        std::optional<QPoint> origin;
    } cases[] = {
        {"pointer on the first screen", 0, QPoint(100, 100), QPoint(960 - 280, 28 + 1012 - 150)},
        {"pointer on the second screen", 0, QPoint(2500, 700), QPoint(1920 + 640 - 280, 770 - 150)},
        {"pointer on no screen: the main one", 1, QPoint(-50, -50), QPoint(1920 + 640 - 280, 770 - 150)},
        {"no screen at all", std::nullopt, QPoint(-50, -50), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(OverlayView::placement(screens, c.main, c.cursor), c.origin);
    }
    EXPECT_EQ(OverlayView::placement({}, std::nullopt, QPoint()), std::nullopt);
}

TEST(OverlayContentTest, PillSitsCentredAboveTheBottomPadding)
{
    EXPECT_EQ(OverlayView::pillGeometry(QSize(300, 46)), QRect(130, 150 - 36 - 46, 300, 46));
    // Content wider than the panel is held to it.
    EXPECT_EQ(OverlayView::pillGeometry(QSize(700, 46)), QRect(0, 68, 560, 46));
}

TEST(OverlayContentTest, TextsAreTranslatedWithTheirArguments)
{
    useInterfaceLocale(QLocale(QLocale::Chinese, QLocale::China));
    const State tapped = inPhase(Phase::recording, [](State& s) { s.destinationLabel = QStringLiteral("插入到 Kate"); });
    EXPECT_EQ(OverlayContent::hint(tapped), QStringLiteral("按 Right Alt 结束 · 插入到 Kate"));
    EXPECT_EQ(OverlayContent::title(inPhase(Phase::inserting, [](State& s) { s.waitingForKeys = true; })),
              QStringLiteral("松开按键后插入…"));
    useInterfaceLocale(QLocale(QLocale::English));
    EXPECT_EQ(OverlayContent::title(inPhase(Phase::finishing)), QStringLiteral("Transcribing…"));
}
