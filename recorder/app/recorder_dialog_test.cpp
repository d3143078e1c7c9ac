#include "recorder/app/recorder_dialog.h"

#include <QAction>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <csignal>
#include <QApplication>
#include <QDeadlineTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <set>

#include "common/platform/reload_channel.h"
#include "recorder/app/desktop_rules.h"
#include "recorder/app/filed_check.h"
#include "recorder/app/program_folder_lock.h"
#include "recorder/app/recorder_controls.h"
#include "recorder/core/testing/recorder_fakes.h"
#include "recorder/devices/testing/device_fakes.h"
#include "testsupport/temp_dir.h"

namespace pell::recorder {
namespace {

using pell::testing::AtomicClock;
using pell::testing::FakeCaptureBackend;
using pell::testing::FakeHidBackend;
using pell::testing::StepPacer;

void EnsureApplication() {
    static int argc = 1;
    static char name[] = "recorder_ui_test";
    static char* argv[] = {name, nullptr};
    if (QCoreApplication::instance() == nullptr) new QApplication(argc, argv);
}

// Real time only bounds a failing wait; a passing test never waits for it.
bool ProcessEventsUntil(const std::function<bool()>& condition) {
    QDeadlineTimer deadline(10000);
    while (!condition() && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return condition();
}

class FakeDesktop final : public RecorderDesktop {
public:
    bool Notify(const std::string& text, bool) override {
        messages.push_back(text);
        if (whileShown) whileShown();
        return true;
    }
    std::optional<bool> InGroup(const std::string& group) override {
        return group == "pell" ? inPellGroup : std::nullopt;
    }
    void DismissMessages() override { ++dismissals; }
    bool AskQuit(QWidget*) override {
        ++questions;
        return quitAnswer;
    }
    bool StartDetached(const std::string& program, const std::string& folder) override {
        started.push_back(program + " in " + folder);
        return true;
    }
    bool IsExecutable(const std::string& path) override { return executables.count(path) != 0; }
    std::string FindOnPath(const std::string& name) override { return onPath.count(name) ? onPath[name] : ""; }
    std::string PlayerFolder() override { return playerFolder; }
    bool TrayAvailable() override { return tray; }
    void Log(const std::string& line) override { log.push_back(line); }

    int LogCount(const std::string& part) const {
        return static_cast<int>(std::count_if(log.begin(), log.end(),
                                              [&](const std::string& l) { return l.find(part) != std::string::npos; }));
    }

    std::vector<std::string> messages, started, log;
    std::function<void()> whileShown;
    bool quitAnswer = false;
    int questions = 0;
    int dismissals = 0;
    std::set<std::string> executables;
    std::map<std::string, std::string> onPath;
    std::string playerFolder;
    bool tray = false;
    std::optional<bool> inPellGroup;
};

struct SettingsChoice {
    int cleaning = 0;
    std::string prefix1 = "a";
    int sampleRate = 8000;
    int bitrate2 = 24;
    bool dropFolder2 = true;  // false: none set, which start-up tells in a message
};

std::string SettingsText(const std::string& dir, const SettingsChoice& choice) {
    std::string text = "[common]\ndevice=Test Box\nfree_disk_space=1\nsamplerate=" + std::to_string(choice.sampleRate) +
                       "\ncleaning=" + std::to_string(choice.cleaning) + "\n";
    for (int n = 1; n <= 2; ++n) {
        text += "[channel" + std::to_string(n) + "]\nexists=1\nsensitive_control=0\nend_of_file=1\nbitrate=" +
                std::to_string(n == 1 ? 24 : choice.bitrate2) + "\n";
        text += "gain=1\nclip=0\ndescription=Line " + std::to_string(n) + "\n";
        text += "preffix=" + (n == 1 ? choice.prefix1 : std::string("b")) + "\n";
        if (n == 1 || choice.dropFolder2) text += "drop_folder=" + dir + "/rec" + std::to_string(n) + "\n";
    }
    return text;
}

// The window over fake devices: a box named "Test Box" with its line interface, a watchdog
// that a test steps (each step is one second of the clock), a line-poll thread that never turns.
class RecorderDialogTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { EnsureApplication(); }

    RecorderDialogTest() {
        capture_->devices = {std::string("Test Box")};
        hid_.devices = {{{"hid-box", kLineBoxVendorId, kLineBoxProductId}}};
        freeSpace_.freeBytes = uint64_t{1} << 40;
        WriteSettings({});
    }
    ~RecorderDialogTest() override { dialog_.reset(); }

    void ResetCapture() {
        captureOwner_ = std::make_unique<FakeCaptureBackend>();
        capture_ = captureOwner_.get();
    }

    void WriteSettings(const SettingsChoice& choice) { dir_.Write("settings.ini", SettingsText(dir_.path(), choice)); }

    RecorderDialog& Make() {
        RecorderEnvironment env{dir_.path(),
                                clock_,
                                *capture_,
                                hid_,
                                desktop_,
                                fileSystem_,
                                freeSpace_,
                                [this](const std::string&, ClipMode, int32_t, const ToneTable&) {
                                    closesAtFiling_.push_back(capture_->closes);
                                    if (whileIdentifying_) whileIdentifying_();
                                    return IdentifiedCaller{"42", 'I'};
                                },
                                {},
                                {},
                                {},
                                {},
                                {},
                                {}};
        env.makePacers = [this] {
            LineBoxPacers pacers;
            auto watchdog = std::make_unique<StepPacer>(&clock_);
            auto poll = std::make_unique<StepPacer>();
            watchdog_ = watchdog.get();
            poll_ = poll.get();
            pacers.watchdog = std::move(watchdog);
            pacers.linePoll = std::move(poll);
            return pacers;
        };
        env.sendMail = [this](const MailOptions& options, const AlarmMail& mail) {
            mails_.push_back(options.to.front() + ": " + mail.subject);
        };
        env.startFeed = [this](const std::string& folder) {
            return startFeed_ ? startFeed_(folder) : std::unique_ptr<FiledCallFeed>();
        };
        env.executablePath = dir_.File("bin/PellRecorder");
        env.autostartEntryPath = dir_.File("config/autostart/PellRecorder.desktop");
        env.reloadChannel = dir_.File("reload.sock");
        dialog_ = std::make_unique<RecorderDialog>(std::move(env));
        return *dialog_;
    }

    RecorderDialog& Started() {
        Make();
        EXPECT_EQ(dialog_->Start(), 0) << ::testing::PrintToString(desktop_.messages);
        dialog_->show();
        return *dialog_;
    }

    // One half-second block with a tone on both lines, processed by the window.
    void Block() {
        const uint64_t before = dialog_->blocksProcessed();
        ASSERT_TRUE(capture_->Push(ToneBlock(4000, 8000, 8000)));
        ASSERT_TRUE(ProcessEventsUntil([&] { return dialog_->blocksProcessed() > before; }));
        clock_.AdvanceMs(500);
    }

    // A reload request, and the event loop's turn that runs it.
    void Reload() {
        const int before = desktop_.LogCount("reloaded settings");
        dialog_->RequestReload();
        ASSERT_TRUE(ProcessEventsUntil([&] { return desktop_.LogCount("reloaded settings") > before; }));
    }

    void ShutDown() {
        dialog_->ShutDownNow();
        ASSERT_TRUE(ProcessEventsUntil([&] { return dialog_->shutDown(); }));
    }

    void CrashMidCall();

    void SetLine(int line, bool active) {
        dialog_->lines().lineActive[static_cast<size_t>(line)] = active;
        if (active) dialog_->lines().lineSeizedAt[static_cast<size_t>(line)] = clock_.TickMs();
    }

    QAction* Action(const ControlId& id) { return dialog_->findChild<QAction*>(id.objectName); }
    std::string Day1(const std::string& name) { return dir_.File("rec1/01.01.2008/" + name); }

    TempDir dir_;
    AtomicClock clock_;
    std::unique_ptr<FakeCaptureBackend> captureOwner_ = std::make_unique<FakeCaptureBackend>();
    FakeCaptureBackend* capture_ = captureOwner_.get();
    FakeHidBackend hid_;
    FakeDesktop desktop_;
    RealFileSystem fileSystem_;
    FakeFreeSpace freeSpace_;
    StepPacer* watchdog_ = nullptr;
    StepPacer* poll_ = nullptr;
    std::vector<int> closesAtFiling_;
    std::vector<std::string> mails_;
    std::function<std::unique_ptr<FiledCallFeed>(const std::string&)> startFeed_;
    std::function<void()> whileIdentifying_;
    std::unique_ptr<RecorderDialog> dialog_;
};

TEST_F(RecorderDialogTest, AMissingSoundDeviceIsAWaitingStateThatRecordsOnceTheBoxIsPluggedIn) {
    const std::string waits = ". The recorder waits for the line box and starts recording as soon as it is plugged in.";
    struct Case {
        const char* name;
        std::vector<std::optional<std::string>> devices;
        bool withLineInterface;
        std::vector<std::string> messages;
    };
    const Case cases[] = {
        {"no input device",
         {},
         true,
         {"No Sound Device",
          std::string(text::kSoundFailed) + " no capture device's name contains \"test box\"; found: none" + waits}},
        {"no device of that name",
         {std::string("Webcam"), std::string("HDA Intel")},
         true,
         {std::string(text::kSourceFailed) +
          " no capture device's name contains \"test box\"; found: Webcam, HDA Intel" + waits}},
        {"the whole box unplugged",
         {std::string("Webcam")},
         false,
         {std::string(text::kSourceFailed) +
          " no capture device's name contains \"test box\"; found: Webcam; the line box (HID 08BB:2902) is not "
          "plugged in" +
          waits}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetCapture();
        capture_->devices = c.devices;
        hid_.devices.clear();
        if (c.withLineInterface) hid_.devices = {{{"hid-box", kLineBoxVendorId, kLineBoxProductId}}};
        desktop_ = FakeDesktop{};
        desktop_.tray = true;
        RecorderDialog& dialog = Started();
        EXPECT_EQ(desktop_.messages, c.messages);
        EXPECT_TRUE(dialog.waitingForBox());
        ASSERT_NE(dialog.trayIcon(), nullptr);
        EXPECT_EQ(dialog.trayIcon()->toolTip().toStdString(),
                  std::string(kWaitingTip) + "\nLine 1: box missing\nLine 2: box missing");
        dialog.RetryDevices();  // still missing: nothing new is told
        EXPECT_EQ(desktop_.messages.size(), c.messages.size());

        capture_->devices = {std::string("Test Box")};
        hid_.devices = {{{"hid-box", kLineBoxVendorId, kLineBoxProductId}}};
        dialog.RetryDevices();
        EXPECT_FALSE(dialog.waitingForBox());
        ASSERT_EQ(desktop_.messages.size(), c.messages.size() + 1);
        EXPECT_EQ(desktop_.messages.back(),
                  "The line box is there: recording starts (device \"test box\" at 8000 Hz, line interface found).");
        EXPECT_EQ(dialog.trayIcon()->toolTip().toStdString(), std::string(kIdleTip) + "\nLine 1: idle\nLine 2: idle");
        SetLine(0, true);
        Block();
        ShutDown();
        ExpectFiled(Day1("a0000000.mp3"), "42", CallDirection::kIncoming);
        dialog_.reset();
        std::filesystem::remove_all(dir_.File("rec1"));
        std::filesystem::remove(dir_.File("channel1"));
    }
}

TEST_F(RecorderDialogTest, WithoutTheLineInterfaceHidLinesShowBoxMissingUntilItIsBack) {
    hid_.devices.clear();
    desktop_.tray = true;
    RecorderDialog& dialog = Started();
    EXPECT_FALSE(dialog.waitingForBox());
    ASSERT_EQ(desktop_.messages.size(), 1u);
    EXPECT_EQ(desktop_.messages[0],
              "The line box (HID 08BB:2902) is not plugged in: lines under HID control record "
              "nothing until it is; the recorder looks for it every few seconds.");
    EXPECT_EQ(dialog.trayIcon()->toolTip().toStdString(),
              std::string(kIdleTip) + "\nLine 1: box missing\nLine 2: box missing");
    hid_.devices = {{{"hid-box", kLineBoxVendorId, kLineBoxProductId}}};
    dialog.RetryDevices();
    ASSERT_EQ(desktop_.messages.size(), 2u);
    EXPECT_EQ(desktop_.messages[1], "The line box (HID 08BB:2902) is there: its lines record again.");
    EXPECT_EQ(dialog.lineStatus()[0].condition, LineCondition::kIdle);
}

TEST_F(RecorderDialogTest, ASecondStartShowsTheRunningRecordersWindowAndEndsWithZero) {
    {
        ReloadReceiver first(QString::fromStdString(dir_.File("reload.sock")));
        ASSERT_EQ(first.Listen(), ReloadReceiver::ListenResult::kListening);
        QSignalSpy shows(&first, &ReloadReceiver::showRequested);
        EXPECT_EQ(Make().Start(), 0);
        EXPECT_TRUE(dialog_->handedOver());
        ASSERT_TRUE(ProcessEventsUntil([&] { return shows.count() == 1; }));
        EXPECT_TRUE(desktop_.messages.empty());
        EXPECT_EQ(capture_->initializations, 0);
        EXPECT_TRUE(hid_.opened.empty());
        EXPECT_FALSE(std::filesystem::exists(dir_.File(kLockFileName))) << "the program folder was touched";
        dialog_.reset();
    }

    // The running recorder's side: the request shows its window.
    RecorderDialog& running = Started();
    running.OnTimer();
    ASSERT_TRUE(running.isHidden() || running.isMinimized());
    ASSERT_TRUE(SendShowWindow(QString::fromStdString(dir_.File("reload.sock"))));
    EXPECT_TRUE(ProcessEventsUntil([&] { return running.isVisible() && !running.isMinimized(); }));
}

TEST_F(RecorderDialogTest, StartUpOpensTheBoxNamesItAndStartsTimerAndThreads) {
    RecorderDialog& dialog = Started();
    EXPECT_EQ(dialog.windowTitle().toStdString(), "Pell Recorder - test box");
    EXPECT_EQ(capture_->openedRate, 8000u);
    EXPECT_EQ(dialog.timerPeriodMs(), kFirstTimerMs);
    watchdog_->AwaitSleeps(1);
    poll_->AwaitSleeps(1);
    EXPECT_TRUE(desktop_.messages.empty());
    EXPECT_EQ(desktop_.LogCount("started: device \"test box\" at 8000 Hz"), 1);
}

TEST_F(RecorderDialogTest, TimerHidesRestoreShowsAndCleaningSetsThePeriod) {
    struct Case {
        int cleaning;
        bool tray;
        int afterFirstTick, afterRestore, afterNextTick;
    };
    const Case cases[] = {
        {1, true, 10000, kRestoreTimerMs, 10000},
        {0, true, kFirstTimerMs, kRestoreTimerMs, kRestoreTimerMs},
        {1, false, 10000, kRestoreTimerMs, 10000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "cleaning " << c.cleaning << " tray " << c.tray);
        WriteSettings({.cleaning = c.cleaning});
        desktop_.tray = c.tray;
        desktop_.log.clear();
        RecorderDialog& dialog = Started();
        auto hiddenAway = [&] { return c.tray ? dialog.isHidden() : dialog.isMinimized(); };
        EXPECT_FALSE(hiddenAway());
        dialog.OnTimer();
        EXPECT_TRUE(hiddenAway());
        EXPECT_EQ(dialog.timerPeriodMs(), c.afterFirstTick);
        dialog.OnRestore();
        EXPECT_TRUE(dialog.isVisible() && !dialog.isMinimized());
        EXPECT_EQ(dialog.timerPeriodMs(), c.afterRestore);
        dialog.OnTimer();
        EXPECT_TRUE(hiddenAway());
        EXPECT_EQ(dialog.timerPeriodMs(), c.afterNextTick);
        EXPECT_EQ(desktop_.LogCount("no notification area"), c.tray ? 0 : 1);
        dialog_.reset();
    }
}

TEST_F(RecorderDialogTest, TrayIconFollowsRecordingAndItsMenuRestoresOrShutsDown) {
    desktop_.tray = true;
    RecorderDialog& dialog = Started();
    QSystemTrayIcon* tray = dialog.trayIcon();
    ASSERT_NE(tray, nullptr);
    EXPECT_EQ(tray->contextMenu(), dialog.trayMenu());
    EXPECT_EQ(tray->toolTip().toStdString(), std::string(kIdleTip) + "\nLine 1: idle\nLine 2: idle");
    const QList<QAction*> items = dialog.trayMenu()->actions();
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0]->text().toStdString(), text::kRestore);
    EXPECT_EQ(items[1]->text().toStdString(), text::kTrayShutDown);
    SetLine(0, true);
    const std::string since = FormatLocal(clock_.Now(), "%H:%M");
    Block();
    EXPECT_EQ(tray->toolTip().toStdString(),
              std::string(kRecordingTip) + "\nLine 1: recording since " + since + "\nLine 2: idle");
    SetLine(0, false);
    clock_.AdvanceMs(1000);
    Block();
    ASSERT_TRUE(ProcessEventsUntil([&] { return !dialog.lineStatus()[0].lastFiledPath.empty(); }));
    EXPECT_EQ(tray->toolTip().toStdString(), std::string(kIdleTip) + "\nLine 1: idle, last 42\nLine 2: idle");
}

TEST_F(RecorderDialogTest, ALeftClickShowsTheWindowWhichStaysWhileAMenuIsOpen) {
    desktop_.tray = true;
    RecorderDialog& dialog = Started();
    dialog.OnTimer();
    ASSERT_TRUE(dialog.isHidden());
    emit dialog.trayIcon()->activated(QSystemTrayIcon::Trigger);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.timerPeriodMs(), kRestoreTimerMs);

    QMenu* file = dialog.findChild<QMenu*>("fileMenu");
    file->popup(dialog.mapToGlobal(QPoint(0, 0)));
    ASSERT_TRUE(ProcessEventsUntil([] { return QApplication::activePopupWidget() != nullptr; }));
    dialog.OnTimer();
    EXPECT_TRUE(dialog.isVisible()) << "hidden under an open menu";
    file->hide();
    ASSERT_TRUE(ProcessEventsUntil([] { return QApplication::activePopupWidget() == nullptr; }));
    dialog.OnTimer();
    EXPECT_TRUE(dialog.isHidden());
}

TEST_F(RecorderDialogTest, AReloadKeepsTheRunningCallAndTheNextCallUsesTheNewSettings) {
    Started();
    SetLine(0, true);
    Block();
    Block();
    WriteSettings({.prefix1 = "z"});
    Reload();
    EXPECT_EQ(capture_->opens, 1) << "the capture stays open: no sound of the call is dropped";
    EXPECT_EQ(desktop_.LogCount("filed:"), 0) << "the call was not cut";
    Block();
    SetLine(0, false);
    clock_.AdvanceMs(1000);
    Block();  // the call ends and is filed whole, under the settings it began with
    ExpectFiled(Day1("a0000000.mp3"), "42", CallDirection::kIncoming);
    EXPECT_EQ(desktop_.LogCount("filed: channel 1"), 1);
    EXPECT_EQ(desktop_.LogCount("filed: channel 1 " + Day1("a0000000.mp3") + " 1 second"), 1);
    SetLine(0, true);
    Block();
    ShutDown();
    ExpectFiled(Day1("z0000001.mp3"), "42", CallDirection::kIncoming);
    EXPECT_EQ(desktop_.LogCount("reloaded settings"), 1);
    EXPECT_TRUE(desktop_.messages.empty()) << ::testing::PrintToString(desktop_.messages);
}

TEST_F(RecorderDialogTest, BurstsOfReloadsMergeAndNeverCutTheCalls) {
    Started();
    SetLine(0, true);
    SetLine(1, true);
    Block();
    for (int i = 0; i < 50; ++i) dialog_->RequestReload();  // 50 saves read in one turn
    ASSERT_TRUE(ProcessEventsUntil([&] { return desktop_.LogCount("reloaded settings") == 1; }));
    for (int i = 0; i < 100; ++i) {  // 100 more, spaced out between blocks
        dialog_->RequestReload();
        Block();
    }
    ASSERT_TRUE(ProcessEventsUntil([&] { return desktop_.LogCount("reloaded settings") == 101; }));
    SetLine(0, false);
    SetLine(1, false);
    clock_.AdvanceMs(1000);
    Block();
    EXPECT_EQ(capture_->opens, 1);
    for (const char* line : {"channel 1", "channel 2"}) {
        SCOPED_TRACE(line);
        EXPECT_EQ(desktop_.LogCount(std::string("filed: ") + line), 1) << "one call, one file";
        EXPECT_EQ(desktop_.LogCount(std::string("filed: ") + line + " " + dir_.path()), 1);
    }
    EXPECT_EQ(desktop_.LogCount(" 50 seconds number"), 2);
}

TEST_F(RecorderDialogTest, AReloadThatChangesTheCaptureFilesTheCallsAtThatPointAndSaysSo) {
    Started();
    SetLine(0, true);
    Block();
    Block();
    WriteSettings({.sampleRate = 16000});
    Reload();
    EXPECT_EQ(capture_->opens, 2);
    EXPECT_EQ(capture_->openedRate, 16000u);
    ExpectFiled(Day1("a0000000.mp3"), "42", CallDirection::kIncoming);
    ASSERT_TRUE(ProcessEventsUntil([&] { return !desktop_.messages.empty(); }));
    EXPECT_EQ(desktop_.messages[0],
              "New settings: the sample rate changes from 8000 Hz to 16000 Hz, so the running call on line 1 is filed "
              "up to here; what follows is recorded as a new call.");
}

TEST_F(RecorderDialogTest, AStopGoesAheadOfEveryWaitingReload) {
    Started();
    bool requested = false;
    whileIdentifying_ = [&] {
        if (requested) return;
        requested = true;
        // A call is being filed when a hundred saves and then a stop signal come in.
        for (int i = 0; i < 100; ++i) dialog_->RequestReload();
        dialog_->ShutDownNow();
        for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
    };
    QSignalSpy exits(dialog_.get(), &RecorderDialog::exitRequested);
    SetLine(0, true);
    Block();
    SetLine(0, false);
    clock_.AdvanceMs(1000);
    Block();
    ASSERT_TRUE(ProcessEventsUntil([&] { return exits.count() == 1; }));
    EXPECT_EQ(desktop_.LogCount("reloaded settings"), 0);
    ExpectFiled(Day1("a0000000.mp3"), "42", CallDirection::kIncoming);
}

TEST_F(RecorderDialogTest, WatchdogReconnectsAfterFifteenSecondsWithoutSound) {
    RecorderDialog& dialog = Started();
    SetLine(0, true);
    SetLine(1, true);
    capture_->devicesAtInitialize = {{}};  // the box was unplugged
    watchdog_->Step(15);
    QCoreApplication::processEvents();
    EXPECT_EQ(dialog.windowTitle().toStdString(), "Pell Recorder - test box");
    watchdog_->Step(1);
    ASSERT_TRUE(ProcessEventsUntil([&] { return dialog.windowTitle() == kCaptionSearching; }));
    EXPECT_FALSE(dialog.lines().lineActive[0]);
    EXPECT_FALSE(dialog.lines().lineActive[1]);
    capture_->devicesAtInitialize = {{std::string("Test Box")}};  // plugged in again
    watchdog_->Step(16);
    ASSERT_TRUE(ProcessEventsUntil([&] { return dialog.windowTitle() == "Pell Recorder - test box"; }));
    Block();
}

TEST_F(RecorderDialogTest, ShutDownAsksFirstThenFilesEveryCallBeforeTheDevicesStop) {
    for (const bool yes : {false, true}) {
        SCOPED_TRACE(yes ? "Yes" : "No");
        RecorderDialog& dialog = Started();
        QSignalSpy exits(&dialog, &RecorderDialog::exitRequested);
        SetLine(0, true);
        Block();
        desktop_.quitAnswer = yes;
        dialog.OnShutDown();
        if (yes) {
            EXPECT_TRUE(ProcessEventsUntil([&] { return dialog.shutDown(); }));
        }
        EXPECT_EQ(dialog.shutDown(), yes);
        if (!yes) {
            Block();  // still recording
            EXPECT_EQ(exits.count(), 0);
            EXPECT_EQ(capture_->closes, 0);
            dialog_.reset();
            std::filesystem::remove_all(dir_.File("rec1"));
            std::filesystem::remove(dir_.File("channel1.journal"));  // no recovery of the dropped call
            ResetCapture();
            capture_->devices = {std::string("Test Box")};
            closesAtFiling_.clear();
            continue;
        }
        ASSERT_EQ(exits.count(), 1);
        EXPECT_EQ(exits.at(0).at(0).toInt(), 0);
        ExpectFiled(Day1("a0000000.mp3"), "42", CallDirection::kIncoming);
        EXPECT_EQ(closesAtFiling_, std::vector<int>{0});  // filed while capture still ran
        EXPECT_EQ(capture_->closes, 1);
        EXPECT_GE(capture_->terminations, 1);
        EXPECT_FALSE(capture_->Push(ToneBlock(4000, 8000, 8000)));
    }
    EXPECT_EQ(desktop_.questions, 2);
}

TEST_F(RecorderDialogTest, BlocksArrivingInsideANestedLoopWaitAndAreProcessedInOrder) {
    RecorderDialog& dialog = Started();
    uint64_t processedInside = 0;
    size_t heldInside = 0;
    whileIdentifying_ = [&] {
        // Stands in for a message box's loop while a call is finished.
        processedInside = dialog.blocksProcessed();
        ASSERT_TRUE(capture_->Push(ToneBlock(4000, 100, 100)));
        ASSERT_TRUE(capture_->Push(ToneBlock(4000, 100, 100)));
        ASSERT_TRUE(ProcessEventsUntil([&] { return dialog.queuedWork() >= 1; }));
        for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
        heldInside = dialog.queuedWork();
        EXPECT_EQ(dialog.blocksProcessed(), processedInside);
    };
    SetLine(0, true);
    Block();
    SetLine(0, false);
    clock_.AdvanceMs(1000);
    Block();  // stops and files the call
    EXPECT_EQ(heldInside, 1u);
    ASSERT_TRUE(ProcessEventsUntil([&] { return dialog.blocksProcessed() == processedInside + 3; }));
    EXPECT_EQ(closesAtFiling_.size(), 1u);
}

TEST_F(RecorderDialogTest, BlocksGoOnWhileAMessageBoxOfTheCoreIsOpen) {
    // A file where line 2's drop folder should be: its recording cannot be created, the core says so in a box.
    { std::ofstream(dir_.File("rec2")) << "in the way"; }
    RecorderDialog& dialog = Started();
    ASSERT_EQ(desktop_.messages.size(), 1u);  // said at start-up already
    EXPECT_EQ(
        desktop_.messages[0].rfind("The drop folder \"" + dir_.File("rec2") + "\" of channel 2 is not a folder", 0), 0u)
        << desktop_.messages[0];
    uint64_t processedDuringBox = 0;
    desktop_.whileShown = [&] {
        const uint64_t before = dialog.blocksProcessed();
        ASSERT_TRUE(capture_->Push(ToneBlock(4000, 100, 100)));
        ASSERT_TRUE(capture_->Push(ToneBlock(4000, 100, 100)));
        ASSERT_TRUE(ProcessEventsUntil([&] { return dialog.blocksProcessed() == before + 2; }));
        processedDuringBox = dialog.blocksProcessed() - before;
    };
    SetLine(1, true);
    Block();
    ASSERT_TRUE(ProcessEventsUntil([&] { return desktop_.messages.size() > 1; }));
    ASSERT_EQ(desktop_.messages.size(), 2u);
    EXPECT_EQ(desktop_.messages[1].rfind("Line 2: the recording file", 0), 0u) << desktop_.messages[1];
    EXPECT_EQ(processedDuringBox, 2u);
}

TEST_F(RecorderDialogTest, EveryMessageIsNotifiedLoggedAndListedWithItsTimeAndCause) {
    struct Case {
        const char* name;
        std::optional<bool> inPellGroup;
        bool namesGroup;
    };
    for (const Case& c : {Case{"a member of pell", true, false}, Case{"not in pell yet", false, true},
                          Case{"no group pell on this machine", std::nullopt, false}}) {
        SCOPED_TRACE(c.name);
        WriteSettings({.dropFolder2 = false});
        desktop_ = FakeDesktop{};
        desktop_.inPellGroup = c.inPellGroup;
        RecorderDialog& dialog = Started();
        ASSERT_EQ(desktop_.messages.size(), 1u);
        const std::string& told = desktop_.messages[0];
        EXPECT_EQ(told.rfind("No drop folder is set for channel 2", 0), 0u) << told;
        EXPECT_EQ(told.find("you are not in the group pell yet: log out and in again") != std::string::npos,
                  c.namesGroup)
            << told;
        // The core's own line, and the message's only when it adds a cause.
        EXPECT_EQ(desktop_.LogCount("No drop folder is set for channel 2"), c.namesGroup ? 2 : 1)
            << ::testing::PrintToString(desktop_.log);
        EXPECT_EQ(desktop_.LogCount(told), 1);
        ASSERT_EQ(dialog.problems().entries().size(), 1u);
        ASSERT_EQ(dialog.problemsList()->count(), 1);
        EXPECT_EQ(dialog.problemsList()->item(0)->text().toStdString(),
                  FormatLocal(clock_.Now(), "%d.%m.%Y %H:%M:%S") + "  " + told);
        EXPECT_TRUE(dialog.problemsList()->isVisibleTo(&dialog));
        dialog_.reset();
    }
}

TEST_F(RecorderDialogTest, TheHealthFileTellsEachLineDuringACallAfterAFaultAndAtTheEnd) {
    { std::ofstream(dir_.File("rec2")) << "in the way"; }  // line 2's recordings cannot be written
    RecorderDialog& dialog = Started();
    auto status = [&] {
        dialog.WriteStatus();
        return QJsonDocument::fromJson(QByteArray::fromStdString(dir_.Read(kStatusFile))).object();
    };
    QJsonObject health = status();
    EXPECT_EQ(health["version"].toString().toStdString(), PELL_RECORDER_VERSION);
    EXPECT_EQ(health["state"].toString(), "idle");
    EXPECT_TRUE(health["box_present"].toBool());
    EXPECT_TRUE(health["sound_present"].toBool());
    EXPECT_EQ(health["disk_free_bytes"].toDouble(), static_cast<double>(uint64_t{1} << 40));

    SetLine(0, true);
    SetLine(1, true);
    const std::string started = FormatLocal(clock_.Now(), "%Y-%m-%dT%H:%M:%S");
    Block();
    ASSERT_TRUE(ProcessEventsUntil([&] { return desktop_.messages.size() > 1; }));
    health = status();
    EXPECT_EQ(health["state"].toString(), "recording");
    QJsonArray lines = health["lines"].toArray();
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0].toObject()["state"].toString(), "recording");
    EXPECT_EQ(lines[0].toObject()["call_start"].toString().toStdString(), started);
    EXPECT_EQ(lines[1].toObject()["state"].toString(), "cannot_write");
    EXPECT_TRUE(lines[1].toObject()["last_problem"].toString().startsWith("Line 2: the recording file"));
    // The write failure is an alarm too, told after the message.
    EXPECT_EQ(health["last_problem"].toString(),
              "Alarm: Line 2 cannot write its recordings: " + lines[1].toObject()["last_problem"].toString());
    EXPECT_FALSE(health["last_problem_at"].isNull());
    ASSERT_EQ(health["alarms"].toArray().size(), 1);

    SetLine(0, false);
    clock_.AdvanceMs(1000);
    Block();
    ASSERT_TRUE(ProcessEventsUntil([&] { return !dialog.lineStatus()[0].lastFiledPath.empty(); }));
    lines = status()["lines"].toArray();
    EXPECT_EQ(lines[0].toObject()["state"].toString(), "idle");
    EXPECT_TRUE(lines[0].toObject()["call_start"].isNull());
    EXPECT_EQ(lines[0].toObject()["last_number"].toString(), "42");
    EXPECT_EQ(lines[0].toObject()["last_file"].toString().toStdString(), Day1("a0000000.mp3"));
    ShutDown();
    EXPECT_EQ(QJsonDocument::fromJson(QByteArray::fromStdString(dir_.Read(kStatusFile))).object()["state"].toString(),
              "stopped");
}

TEST_F(RecorderDialogTest, EachAlarmIsRaisedOnceRemindedClearedAndMailed) {
    dir_.Write(
        "recorder.ini",
        "[alarms]\nreminder_hours=1\n[mail]\nserver=smtp://127.0.0.1:1\nfrom=rec@example.com\nto=office@example.com\n"
        "[line2]\nno_call_days=1\n");
    capture_->devices = {};
    RecorderDialog& dialog = Started();
    const std::string box = "The line box or its sound device has been missing for more than a minute";
    const std::string quiet = "Line 2 has had no call for 1 day.";
    const std::string space = "Free space for the recordings is 1 MB, under twice the cleaning limit of 1 MB";
    struct Step {
        const char* name;
        std::function<void()> change;
        uint32_t advanceMs;
        std::vector<std::string> alarms;  // told at this step, in order
    };
    const std::vector<Step> steps = {
        {"missing for less than a minute", [] {}, 59000, {}},
        {"missing for a minute", [] {}, 1000, {"Alarm: " + box}},
        {"no second time", [] {}, 1000, {}},
        {"reminded after reminder_hours", [] {}, 3600 * 1000, {"Alarm still standing: " + box}},
        {"plugged in",
         [&] {
             capture_->devices = {std::string("Test Box")};
             dialog.RetryDevices();
         },
         1000,
         {"Alarm cleared: " + box}},
        {"a day without a call on line 2", [] {}, 86400 * 1000, {"Alarm: " + quiet}},
        {"the drive fills", [&] { freeSpace_.freeBytes = uint64_t{1} << 20; }, 1000, {"Alarm: " + space}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        const size_t logged = desktop_.log.size();
        const size_t mailed = mails_.size();
        step.change();
        clock_.AdvanceMs(step.advanceMs);
        dialog.WriteStatus();
        std::vector<std::string> told;
        for (size_t i = logged; i < desktop_.log.size(); ++i) {
            if (desktop_.log[i].rfind("alarm: ", 0) == 0) told.push_back(desktop_.log[i].substr(7));
        }
        ASSERT_EQ(told.size(), step.alarms.size()) << ::testing::PrintToString(told);
        for (size_t i = 0; i < told.size(); ++i) {
            EXPECT_EQ(told[i].rfind(step.alarms[i], 0), 0u) << told[i];
            EXPECT_EQ(mails_[mailed + i].rfind("office@example.com: PellRecorder " + step.alarms[i].substr(0, 40), 0),
                      0u)
                << mails_[mailed + i];
        }
        EXPECT_EQ(mails_.size(), mailed + told.size());
    }
    const QJsonArray standing =
        QJsonDocument::fromJson(QByteArray::fromStdString(dir_.Read(kStatusFile))).object()["alarms"].toArray();
    ASSERT_EQ(standing.size(), 2);
    EXPECT_TRUE(standing[0].toString().startsWith(QString::fromStdString(quiet)));
    EXPECT_TRUE(standing[1].toString().startsWith(QString::fromStdString(space)));
}

TEST_F(RecorderDialogTest, EveryFiledCallGoesToTheCallIndexFeed) {
    std::mutex mutex;
    std::vector<std::string> added;
    std::vector<std::string> feedFolders;
    FiledCallFeed* feed = nullptr;
    startFeed_ = [&](const std::string& folder) {
        feedFolders.push_back(folder);
        auto made = std::make_unique<FiledCallFeed>(
            [&](const std::string& root, const std::string& path) {
                const std::lock_guard<std::mutex> lock(mutex);
                added.push_back(root + " " + path);
                return StoreStatus::Success();
            },
            [](const std::vector<std::string>&) { return StoreStatus::Success(); });
        feed = made.get();
        return made;
    };
    Started();
    SetLine(0, true);
    Block();
    Reload();  // the feed is kept across reloads
    SetLine(0, false);
    clock_.AdvanceMs(1000);
    Block();
    ASSERT_TRUE(ProcessEventsUntil([&] { return std::filesystem::exists(Day1("a0000000.mp3")); }));
    ASSERT_NE(feed, nullptr);
    ASSERT_TRUE(feed->Flush(std::chrono::seconds(10)));
    EXPECT_EQ(feedFolders, std::vector<std::string>{dir_.path()});
    const std::lock_guard<std::mutex> lock(mutex);
    EXPECT_EQ(added, std::vector<std::string>{dir_.File("rec1") + " " + Day1("a0000000.mp3")});
}

TEST_F(RecorderDialogTest, AStartAfterACrashFilesTheCallTheCrashCutAndNumbersOnFromIt) {
    Started();
    SetLine(0, true);
    Block();
    Block();
    dialog_.reset();  // the process dies mid-call: nothing is finished
    ResetCapture();
    capture_->devices = {std::string("Test Box")};
    EXPECT_TRUE(std::filesystem::exists(dir_.File("channel1.journal")));

    Started();
    ExpectFiled(Day1("a0000000.mp3"), "42", CallDirection::kIncoming);
    EXPECT_FALSE(std::filesystem::exists(dir_.File("channel1.journal")));
    EXPECT_EQ(desktop_.LogCount("alarm: Alarm: 1 call cut by a stop of the recorder"), 1);
    SetLine(0, true);
    Block();
    SetLine(0, false);
    clock_.AdvanceMs(1000);
    Block();
    ExpectFiled(Day1("a0000001.mp3"), "42", CallDirection::kIncoming);
}

// Leaves a call cut by a crash: its recording and journal, as the next start finds them.
void RecorderDialogTest::CrashMidCall() {
    Started();
    SetLine(0, true);
    Block();
    Block();
    dialog_.reset();
    ResetCapture();
    capture_->devices = {std::string("Test Box")};
    ASSERT_TRUE(std::filesystem::exists(dir_.File("channel1.journal")));
}

TEST_F(RecorderDialogTest, RequestsDuringAStartUpMessageWaitUntilTheCutCallIsRecovered) {
    struct Case {
        const char* name;
        bool reload, stop;
    };
    for (const Case& c : {Case{"a reload", true, false}, Case{"a stop", false, true}, Case{"both", true, true}}) {
        SCOPED_TRACE(c.name);
        WriteSettings({});
        CrashMidCall();
        WriteSettings({.dropFolder2 = false});
        desktop_ = FakeDesktop{};
        int opensDuringBox = -1;
        bool journalDuringBox = false;
        desktop_.whileShown = [&] {
            if (opensDuringBox != -1) return;  // the first message: the missing drop folder
            // The configurator saves, or the session ends, while the start-up message waits.
            if (c.reload) dialog_->RequestReload();
            if (c.stop) dialog_->ShutDownNow();
            for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
            opensDuringBox = capture_->opens;
            journalDuringBox = std::filesystem::exists(dir_.File("channel1.journal"));
        };
        Make();
        QSignalSpy exits(dialog_.get(), &RecorderDialog::exitRequested);
        ASSERT_EQ(dialog_->Start(), 0);
        desktop_.whileShown = nullptr;
        EXPECT_EQ(opensDuringBox, 0) << "capture opened before the cut call was recovered";
        EXPECT_TRUE(journalDuringBox);
        ExpectFiled(Day1("a0000000.mp3"), "42", CallDirection::kIncoming);
        if (c.stop) {
            EXPECT_EQ(desktop_.dismissals, 1) << "the start-up message is closed for the stop";
            ASSERT_TRUE(ProcessEventsUntil([&] { return exits.count() == 1; }));
            EXPECT_TRUE(dialog_->shutDown());
            EXPECT_EQ(desktop_.LogCount("reloaded settings"), 0);
        } else {
            ASSERT_TRUE(ProcessEventsUntil([&] { return desktop_.LogCount("reloaded settings") == 1; }));
            EXPECT_FALSE(dialog_->shutDown());
        }
        dialog_.reset();
        std::filesystem::remove_all(dir_.File("rec1"));
        std::filesystem::remove(dir_.File("channel1"));
        ResetCapture();
        capture_->devices = {std::string("Test Box")};
    }
}

// Holds the program folder's lock from another process, with nothing but system calls (this
// process has threads), until Release.
class OtherRecorder {
public:
    explicit OtherRecorder(const std::string& folder) {
        const std::string path = folder + "/" + kLockFileName;
        int ready[2];
        if (::pipe(ready) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            const int fd = ::open(path.c_str(), O_RDWR | O_CREAT, 0666);
            flock lock{};
            lock.l_type = F_WRLCK;
            lock.l_whence = SEEK_SET;
            const char result = fd >= 0 && ::fcntl(fd, F_SETLK, &lock) == 0 ? 'y' : 'n';
            [[maybe_unused]] const ssize_t told = ::write(ready[1], &result, 1);
            for (;;) ::pause();
        }
        ::close(ready[1]);
        char result = 0;
        held_ = ::read(ready[0], &result, 1) == 1 && result == 'y';
        ::close(ready[0]);
    }
    ~OtherRecorder() { Release(); }
    void Release() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
    pid_t Pid() const { return pid_; }
    bool Held() const { return held_; }

private:
    pid_t pid_ = -1;
    bool held_ = false;
};

TEST_F(RecorderDialogTest, ASecondRecorderOnTheSameFolderNamesTheFirstAndTouchesNothing) {
    CrashMidCall();  // stands for the first recorder's running call
    const std::string journal = dir_.Read("channel1.journal");
    const std::string recording = dir_.Read("rec1/01.01.2008/a0000000.mp3");
    OtherRecorder first(dir_.path());
    ASSERT_TRUE(first.Held());
    desktop_.messages.clear();
    hid_.opened.clear();
    EXPECT_EQ(Make().Start(), 1);
    ASSERT_EQ(desktop_.messages.size(), 1u);
    EXPECT_EQ(desktop_.messages[0], "Pell Recorder is already running (process " + std::to_string(first.Pid()) +
                                        ") with the program folder " + dir_.path() +
                                        "; this one ends without touching it.");
    EXPECT_EQ(capture_->initializations, 0);
    EXPECT_TRUE(hid_.opened.empty());
    EXPECT_EQ(dir_.Read("channel1.journal"), journal);
    EXPECT_EQ(dir_.Read("rec1/01.01.2008/a0000000.mp3"), recording) << "the running call was tagged";
    EXPECT_FALSE(std::filesystem::exists(dir_.File("channel1")));
    dialog_.reset();

    first.Release();  // the first one ends: the next start takes over and finishes the cut call
    Started();
    ExpectFiled(Day1("a0000000.mp3"), "42", CallDirection::kIncoming);
}

TEST_F(RecorderDialogTest, AnUnusableRateRecordsAtTheRateCaptureFallsBackTo) {
    WriteSettings({.sampleRate = 96000});
    RecorderDialog& dialog = Started();
    EXPECT_EQ(capture_->openedRate, 8000u);
    EXPECT_EQ(dialog.settings().sampleRate, 8000);
    SetLine(0, true);
    Block();
    ShutDown();
    ExpectFiled(Day1("a0000000.mp3"), "42", CallDirection::kIncoming);
    EXPECT_EQ(DecodeMp3File(Day1("a0000000.mp3")).rateHz, 8000);
}

TEST_F(RecorderDialogTest, StartAtLoginTogglesTheAutostartEntry) {
    const std::string entry = dir_.File("config/autostart/PellRecorder.desktop");
    Started();
    QAction* item = Action(kStartupCommand);
    ASSERT_NE(item, nullptr);
    EXPECT_FALSE(item->isChecked());
    item->trigger();
    EXPECT_TRUE(item->isChecked());
    std::ifstream in(entry);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("\nExec=\"" + dir_.File("bin/PellRecorder") + "\"\n"), std::string::npos) << text;
    dialog_.reset();
    Started();  // the check mark is read back at every load
    EXPECT_TRUE(Action(kStartupCommand)->isChecked());
    Action(kStartupCommand)->trigger();
    EXPECT_FALSE(Action(kStartupCommand)->isChecked());
    EXPECT_FALSE(std::filesystem::exists(entry));
}

TEST_F(RecorderDialogTest, PlayerItemIsEnabledOnceThePlayerIsFoundAndStartsItInItsFolder) {
    struct Case {
        const char* name;
        std::string playerFolder;
        std::string executable;  // where PellPlayer is, empty: nowhere
        bool onPath;
    };
    const std::string beside = dir_.File("bin");
    const Case cases[] = {
        {"in its settings folder", "/opt/player", "/opt/player/PellPlayer", false},
        {"beside the recorder", "", beside + "/PellPlayer", false},
        {"on PATH", "/opt/empty", "/usr/local/bin/PellPlayer", true},
        {"nowhere", "/opt/player", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        desktop_ = FakeDesktop{};
        desktop_.playerFolder = c.playerFolder;
        if (!c.executable.empty()) desktop_.executables.insert(c.executable);
        if (c.onPath) desktop_.onPath["PellPlayer"] = c.executable;
        Started();
        QAction* player = Action(kPlayerCommand);
        EXPECT_EQ(player->isEnabled(), !c.executable.empty());
        dialog_->OnPlayer();
        const std::vector<std::string> expected =
            c.executable.empty() ? std::vector<std::string>{}
                                 : std::vector<std::string>{c.executable + " in " + FolderOf(c.executable)};
        EXPECT_EQ(desktop_.started, expected);
        desktop_.playerFolder.clear();
        desktop_.onPath.clear();
        Reload();  // never greyed again by a later load
        EXPECT_EQ(player->isEnabled(), !c.executable.empty());
        dialog_.reset();
    }
}

TEST_F(RecorderDialogTest, ConfiguratorIsLookedForInTheProgramFolderFirst) {
    desktop_.executables = {dir_.File("Pell2CFG"), dir_.File("bin/Pell2CFG")};
    Started();
    Action(kConfigurationCommand)->trigger();
    EXPECT_EQ(desktop_.started, std::vector<std::string>{dir_.File("Pell2CFG") + " in " + dir_.path()});
}

TEST_F(RecorderDialogTest, CompanionsAreFoundWhereTheBuildPutsThem) {
    const std::string configurator =
        BuildTreeFolder(dir_.File("bin/PellRecorder"), PELL_BUILD_CONFIGURATOR_DIR) + "/Pell2CFG";
    const std::string player = BuildTreeFolder(dir_.File("bin/PellRecorder"), PELL_BUILD_PLAYER_DIR) + "/PellPlayer";
    desktop_.executables = {configurator, player};
    Started();
    ASSERT_TRUE(Action(kPlayerCommand)->isEnabled());
    Action(kConfigurationCommand)->trigger();
    Action(kPlayerCommand)->trigger();
    EXPECT_EQ(desktop_.started, (std::vector<std::string>{configurator + " in " + FolderOf(configurator),
                                                          player + " in " + FolderOf(player)}));
}

TEST_F(RecorderDialogTest, CloseEscapeAndEnterNeverEndTheRecorder) {
    desktop_.tray = true;
    RecorderDialog& dialog = Started();
    QSignalSpy exits(&dialog, &RecorderDialog::exitRequested);
    dialog.close();
    EXPECT_TRUE(dialog.isHidden());
    dialog.show();
    dialog.reject();
    EXPECT_TRUE(dialog.isHidden());
    dialog.show();
    dialog.accept();
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(exits.count(), 0);
    EXPECT_FALSE(dialog.shutDown());
}

}  // namespace
}  // namespace pell::recorder
