// The plug-in manager: discovery, activation, relays, release, and plug-ins
// that misbehave.
#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPointer>
#include <QTimer>
#include <QFile>
#include <QTemporaryDir>

#include "host_fixture.h"

namespace {

using Kinds = std::vector<uint8_t>;
// These are the messages a plug-in gets, in this order, when it is first activated. A loaded
// plug-in clicked again gets only amShow.
const Kinds kOpening = {amShow, amT3DModified, amT3DSelected};
// The short name of the recorder_long test plug-in (tests/host/CMakeLists.txt).
const std::string kLongShortName = "Recorder with a short name far longer than any menu should be made wide "
                                   "enough to show, in one line, across the whole screen of a laptop or more";

// Looks a plug-in up by short name and returns its activation record. Returns null when the name
// is unknown or when the plug-in holds no record, as before its first activation.
TPluginInfo *InfoOf(TForm_Main &form, const std::string &shortName) {
    TPlugin *entry = form.plugins().lookup(shortName);
    return entry != nullptr ? entry->Info : nullptr;
}

} // namespace

using Registration = HostTest;

// The menu comes out as Alpha, Bravo, Charlie whatever order StartHost is given the names in.
// Relays then reach the plug-ins in the reverse of that order.
TEST_F(Registration, MenuFollowsDiscoveryOrderAndRelaysRunBackwards) {
    StartHost({"recorder_charlie", "recorder_alpha", "recorder_bravo"});
    // Record ties each recorder's incoming messages to Events. It is called before Find so that
    // nothing sent during registration could be missed.
    for (const char *plugin : {"recorder_alpha", "recorder_bravo", "recorder_charlie"}) Record(plugin);
    Find();
    EXPECT_EQ(PluginMenuCaptions(), QStringList({"Alpha", "Bravo", "Charlie"}));
    EXPECT_TRUE(Events.empty()) << "registration sends nothing";
    for (const char *name : {"Alpha", "Bravo", "Charlie"}) {
        TPlugin *entry = Form->plugins().lookup(name);
        ASSERT_NE(entry, nullptr);
        EXPECT_FALSE(entry->Loaded);
        EXPECT_FALSE(entry->Active);
        // The record PluginApi_Init returns at registration is not kept; Info stays null until
        // activation asks for a fresh one.
        EXPECT_EQ(entry->Info, nullptr) << "the registration record is not kept";
    }

    for (const char *name : {"Alpha", "Bravo", "Charlie"}) Click(name);
    // Clearing Events after activation leaves only the relay of the one log line to be checked.
    Events.clear();
    Form->Log("to everyone");
    std::vector<std::string> order;
    for (const TEvent &event : Events) order.push_back(event.Plugin);
    EXPECT_EQ(order, (std::vector<std::string>{"Charlie", "Bravo", "Alpha"}));
}

TEST_F(Registration, PassesOverWhatIsNoUsablePlugin) {
    // twin_one and twin_two declare the same short name, Twin. noinit, nullinit and thrower fail
    // at registration in different ways.
    StartHost({"twin_two", "twin_one", "noinit", "nullinit", "thrower", "recorder_alpha"});
    WriteFile("junk.so", "not a library");
    ASSERT_TRUE(QDir(Folder->path()).mkdir("folder.so"));
    WriteFile("readme.txt", "not even a candidate");
    // Setting the thrower up this way makes its PluginApi_Init throw during the coming Find, as
    // the expected log line below shows.
    Export<void (*)(int, uint32_t, uint32_t)>("thrower", "Thrower_Set")(1, 0, 0);
    Find();

    // Only Alpha and Twin get items. junk.so, the folder named folder.so and readme.txt add
    // nothing.
    EXPECT_EQ(PluginMenuCaptions(), QStringList({"Alpha", "Twin"}));
    TPlugin *twin = Form->plugins().lookup("Twin");
    ASSERT_NE(twin, nullptr);
    // twin_one.so sorts ahead of twin_two.so in the folder, so it is found first and keeps the
    // name, whatever order StartHost was given.
    EXPECT_EQ(twin->FileName, "twin_one.so") << "the library found first keeps the name";
    EXPECT_TRUE(IsLoaded(PluginPath("twin_one"))) << "a registered library stays loaded";
    EXPECT_FALSE(IsLoaded(PluginPath("twin_two"))) << "the second twin is given back";
    EXPECT_FALSE(IsLoaded(PluginPath("noinit"))) << "a library without PluginApi_Init is given back";
    EXPECT_FALSE(IsLoaded(PluginPath("nullinit"))) << "a library that declines is given back";
    EXPECT_EQ(Form->plugins().lookup("Thrower"), nullptr);
    EXPECT_EQ(Form->plugins().lookup("Declining"), nullptr);
    EXPECT_TRUE(Prompts.Boxes.empty());
    // Each library passed over says why, in one line of the log.
    const std::string log = Form->logText();
    const std::string folder = Folder->path().toStdString() + "/";
    for (const std::string &line : {
             "\r\nPlugin skipped: " + folder + "junk.so: not a library that loads (",
             "\r\nPlugin skipped: " + folder + "folder.so: not a library that loads (",
             "\r\nPlugin skipped: " + PluginPath("noinit") + ": it exports no PluginApi_Init\r\n",
             "\r\nPlugin skipped: " + PluginPath("nullinit") + ": PluginApi_Init declined (returned null)\r\n",
             "\r\n(Exception) Thrower fails to start\r\nPlugin skipped: " + PluginPath("thrower") +
                 ": PluginApi_Init threw an exception\r\n",
             "\r\nPlugin skipped: " + PluginPath("twin_two") + ": the short name \"Twin\" is taken by " +
                 PluginPath("twin_one"),
         })
        EXPECT_NE(log.find(line), std::string::npos) << "lacks " << line << "\nin " << log;
}

TEST_F(Registration, LongNamesAreCutInTheMenuAndEmptyNamesPassedOver) {
    StartWithPlugins({"recorder_long", "recorder_empty", "recorder_alpha"});
    const QString longName = QString::fromStdString(kLongShortName);
    const QStringList captions = PluginMenuCaptions();
    // recorder_empty declares an empty short name, so it gets no menu item, only a log line.
    ASSERT_EQ(captions.size(), 2) << "the empty name has no item";
    EXPECT_EQ(captions[0], "Alpha");
    const QString cut = captions[1];
    // The cut caption stays under 60 characters. It keeps the name's first ten and last five
    // characters with an ellipsis, U+2026, between them.
    EXPECT_LT(cut.size(), 60) << cut.toStdString();
    EXPECT_TRUE(cut.startsWith(longName.left(10)) && cut.endsWith(longName.right(5)) && cut.contains(QChar(0x2026)))
        << cut.toStdString();
    QAction *item = Form->pluginsMenu()->actions()[1];
    // The tooltip keeps the full name.
    EXPECT_EQ(item->toolTip(), longName) << "the whole name is one pointer away";
    // Cutting the caption keeps the menu under 600 pixels wide.
    EXPECT_LT(Form->pluginsMenu()->sizeHint().width(), 600);
    EXPECT_NE(Form->logText().find("Plugin skipped: " + PluginPath("recorder_empty") + ": its short name is empty"),
              std::string::npos)
        << Form->logText();
    Record("recorder_long");
    // Click is given the full short name and still finds the item whose caption was cut.
    Click(kLongShortName);
    EXPECT_EQ(KindsOf(kLongShortName), kOpening) << "the cut caption still starts its plug-in";
}

TEST_F(Registration, APluginOfAnotherInterfaceVersionIsNotLoadedAndSaysWhy) {
    StartHost({"future", "recorder_alpha"});
    Find();
    EXPECT_EQ(PluginMenuCaptions(), QStringList({"Alpha"}));
    EXPECT_FALSE(IsLoaded(PluginPath("future")));
    // The future plug-in reports interface 2.0 against the host's 1.x. It is unloaded again, and
    // the log names the version it was built for.
    EXPECT_NE(Form->logText().find("Error: " + PluginPath("future") + " was built for plug-in interface 2.0; this host speaks 1.x"),
              std::string::npos)
        << Form->logText();
}

TEST_F(Registration, TheKitsExamplePluginLogsAndSelectsABlock) {
    StartWithPlugins({"example_log", "recorder_alpha"});
    Record("recorder_alpha");
    Click("Alpha");
    // Example Log logs each message it receives; amShow is the first one sent on activation.
    Click("Example Log");
    EXPECT_NE(Form->logText().find("Example Log: received amShow (8)"), std::string::npos) << Form->logText();

    // The opened map's root has a Name line first and the Actor block second. That is why the
    // selection is expected at Root->FirstChild->Next.
    Prompts.FileAnswers = {WriteFile("lamp.t3d", "Begin Map\r\nName=x\r\nBegin Actor Class=Light\r\nEnd Actor\r\nEnd Map\r\n")};
    Events.clear();
    Form->findChild<QAction *>("MenuItem_Open")->trigger();
    EXPECT_NE(Form->logText().find("Example Log: selected the first Actor block"), std::string::npos) << Form->logText();
    ASSERT_NE(Form->document().tree().Root, nullptr);
    EXPECT_EQ(Form->document().tree().Selected, Form->document().tree().Root->FirstChild->Next);
    // Alpha, also active, receives amT3DSelected, so a selection made by one plug-in is relayed to
    // the others.
    EXPECT_NE(std::find(KindsOf("Alpha").begin(), KindsOf("Alpha").end(), amT3DSelected), KindsOf("Alpha").end())
        << "the selection reaches the other plug-ins";
}

TEST_F(Registration, EmptyFolderLeavesThePluginsMenuEmpty) {
    StartWithPlugins({});
    EXPECT_TRUE(Menu("MenuItem_Plugins")->actions().isEmpty());
    // list() is null when nothing was registered.
    EXPECT_EQ(Form->plugins().list(), nullptr);
}

// searchFolders takes the program's folder, a path relative to it, the path variable and the
// working directory. In the first case, /opt/corvane/bin with ../lib/corvane gives
// /opt/corvane/lib/corvane. Splitting /a:/b/::/c/./d on colons gives /a, then /b with its slash
// dropped; the empty entry is skipped and /c/./d becomes /c/d. Then /w comes last. With an empty
// program folder and working directory, as in the third case, only the path entries remain.
TEST(PluginSearch, InstallFolderThenPathVariableThenWorkingDirectory) {
    struct Case {
        QString Program, Path, Working;
        std::vector<std::string> Folders;
    };
    const std::vector<Case> cases = {
        {"/opt/corvane/bin", "/a:/b/::/c/./d", "/w",
         {"/opt/corvane/lib/corvane", "/a", "/b", "/c/d", "/w"}},
        {"/opt/corvane/bin", "", "/w", {"/opt/corvane/lib/corvane", "/w"}},
        {"", "/a", "", {"/a"}},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(PluginHost::searchFolders(c.Program, "../lib/corvane", c.Path, c.Working), c.Folders)
            << c.Path.toStdString();
    }
}

TEST_F(Registration, EachPluginOnceAndTheFirstFolderWins) {
    StartHost({});
    QDir folder(Folder->path());
    ASSERT_TRUE(folder.mkdir("first") && folder.mkdir("second"));
    auto put = [&](const char *plugin, const char *into) {
        ASSERT_TRUE(QFile::copy(QString(HOST_TEST_PLUGIN_DIR "/%1.so").arg(plugin),
                                folder.filePath(QString("%1/%2.so").arg(into, plugin))));
    };
    put("recorder_alpha", "first");
    put("twin_two", "first");
    put("recorder_alpha", "second"); // the same plug-in installed twice
    put("twin_one", "second");       // another library with a name taken
    put("recorder_bravo", "second");
    const std::string first = folder.filePath("first").toStdString();
    const std::string second = folder.filePath("second").toStdString();
    // first is listed twice, the second time with a trailing slash, and its plug-ins must still
    // appear only once.
    Form->plugins().find({first, second, first + "/"});

    // The first folder's plug-ins come first, Alpha before Twin by file name, and Bravo follows
    // from the second folder.
    EXPECT_EQ(PluginMenuCaptions(), QStringList({"Alpha", "Twin", "Bravo"}));
    EXPECT_EQ(Form->plugins().lookup("Alpha")->Path, first + "/recorder_alpha.so");
    // twin_one.so in the second folder finds Twin taken by twin_two.so from the first. So here
    // twin_two keeps the name, the reverse of the single-folder case.
    EXPECT_EQ(Form->plugins().lookup("Twin")->FileName, "twin_two.so");
    EXPECT_EQ(Form->plugins().lookup("Bravo")->Path, second + "/recorder_bravo.so");
    // A short name already registered from an earlier folder stops the later copy before its
    // library is even opened.
    EXPECT_FALSE(IsLoaded(second + "/recorder_alpha.so")) << "a second copy is not even loaded";
    EXPECT_FALSE(IsLoaded(second + "/twin_one.so"));
}

TEST_F(Registration, FindsPluginsThroughThePathVariable) {
    StartHost({"recorder_alpha"});
    QTemporaryDir elsewhere;
    ASSERT_TRUE(QFile::copy(HOST_TEST_PLUGIN_DIR "/recorder_bravo.so", elsewhere.filePath("recorder_bravo.so")));
    ASSERT_TRUE(QFile::copy(HOST_TEST_PLUGIN_DIR "/recorder_alpha.so", elsewhere.filePath("recorder_alpha.so")));
    // The variable is removed right after Find so that it does not reach other tests. StartHost
    // already put recorder_alpha in the fixture folder.
    qputenv("CORVANE_PLUGIN_PATH", QFile::encodeName(elsewhere.path()));
    Find();
    qunsetenv("CORVANE_PLUGIN_PATH");
    EXPECT_EQ(PluginMenuCaptions(), QStringList({"Alpha", "Bravo"}));
    EXPECT_EQ(Form->plugins().lookup("Alpha")->Path, elsewhere.filePath("recorder_alpha.so").toStdString())
        << "the path's folders come before the working directory";
}

using Activation = HostTest;

TEST_F(Activation, SendsTheOpeningMessagesAndFillsTheRecord) {
    StartWithPlugins({"recorder_alpha"});
    Record("recorder_alpha");
    // Recorder_InitCalls counts calls to the recorder's PluginApi_Init. Activation must add
    // exactly one to the count left by registration.
    const int initCallsBefore = Export<RecorderInitCallsFn>("recorder_alpha", "Recorder_InitCalls")();
    Click("Alpha");

    EXPECT_EQ(KindsOf("Alpha"), kOpening) << "also without a document";
    EXPECT_EQ(Export<RecorderInitCallsFn>("recorder_alpha", "Recorder_InitCalls")(), initCallsBefore + 1);
    TPlugin *entry = Form->plugins().lookup("Alpha");
    ASSERT_NE(entry, nullptr);
    EXPECT_TRUE(entry->Loaded);
    EXPECT_TRUE(entry->Active);
    TPluginInfo *info = entry->Info;
    ASSERT_NE(info, nullptr);
    // The host holds the record that the latest PluginApi_Init call returned.
    EXPECT_EQ(info, Export<RecorderLatestFn>("recorder_alpha", "Recorder_Latest")());
    EXPECT_EQ(info->HostApplication, QCoreApplication::instance());
    EXPECT_EQ(info->HostForm, static_cast<QMainWindow *>(Form.get()));
    // Through HostForm a plug-in can reach the MDI area by its object name, MdiArea.
    EXPECT_EQ(static_cast<QMainWindow *>(info->HostForm)->findChild<QMdiArea *>("MdiArea"), Form->mdiArea());
    EXPECT_EQ(info->ParseTree, &Form->document().tree());
    ASSERT_NE(info->LogText, nullptr);
    // EXPECT_EQ compares two char pointers here. So the record points at the log's own character
    // buffer, not at a copy of it.
    EXPECT_EQ(*info->LogText, Form->logText().c_str());
    EXPECT_EQ(info->HostMessage, &Form->plugins().message());
    // Every message a plug-in sends goes through ApiCallback.
    EXPECT_EQ(info->Callback, &ApiCallback);
    // Each opening message carries the same record the host holds.
    for (const TEvent &event : Events) EXPECT_EQ(event.Info, info);

    Events.clear();
    Click("Alpha");
    // A loaded plug-in clicked again gets only amShow, with no second PluginApi_Init.
    EXPECT_EQ(KindsOf("Alpha"), Kinds({amShow})) << "a loaded plug-in is only shown again";
}

TEST_F(Activation, ReachesTheRegisteredLibraryAfterTheDirectoryMoved) {
    StartWithPlugins({"recorder_alpha"});
    Record("recorder_alpha");
    QTemporaryDir elsewhere;
    // The working directory moves away from the plug-in folder before activation. Activation must
    // then load from the path stored at registration, not from a relative one.
    ASSERT_TRUE(QDir::setCurrent(elsewhere.path()));
    Click("Alpha");
    EXPECT_EQ(KindsOf("Alpha"), kOpening);
    EXPECT_TRUE(Form->plugins().lookup("Alpha")->Loaded);
}

TEST_F(Activation, ADeclineIsLoggedAndFailuresAreReportedAndUndone) {
    // Each case gives the plug-in to start, its short name, the setup before Find, the message
    // boxes the click should raise and the exact log afterwards.
    struct Case {
        const char *Plugin;
        const char *ShortName;
        std::function<void(HostTest &)> Arrange;
        std::vector<QString> Boxes;
        std::string Logged;
    };
    const QString initFailed = "Error: could not initialize plugin \"thrower.so\"";
    // As the expected outcomes show, the argument 2 lets registration's call succeed and makes the
    // second call, activation's, fail. A decline is only logged; every thrower case raises one
    // initFailed box.
    const std::vector<Case> cases = {
        {"nullinit", "Declining", [](HostTest &t) { t.Export<void (*)(int)>("nullinit", "NullInit_DeclineFrom")(2); },
         {}, "\r\nPlugin \"nullinit.so\" declined to start"},
        {"thrower", "Thrower",
         [](HostTest &t) { t.Export<void (*)(int, uint32_t, uint32_t)>("thrower", "Thrower_Set")(2, 0, 0); },
         {initFailed}, "\r\n(Exception) Thrower fails to start"},
        // Thrown while handling amT3DModified: the plug-in already runs, and
        // is taken down as on a release.
        {"thrower", "Thrower",
         [](HostTest &t) {
             // The second argument is a bit mask of message kinds on which the thrower raises an
             // exception with a message. amT3DModified is one of the opening messages, so it fails
             // during activation.
             t.Export<void (*)(int, uint32_t, uint32_t)>("thrower", "Thrower_Set")(0, 1u << amT3DModified, 0);
         },
         {initFailed}, "\r\n(Exception) Thrower fails on kind 5"},
        {"thrower", "Thrower",
         [](HostTest &t) {
             // The third mask picks kinds on which it throws something with no message, which the
             // log reports as an unknown exception.
             t.Export<void (*)(int, uint32_t, uint32_t)>("thrower", "Thrower_Set")(0, 0, 1u << amShow);
         },
         {initFailed}, "\r\n(Exception) unknown exception in plugin \"thrower.so\""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Logged);
        // Each case starts its own host, and the end of the loop tears down the form and the
        // fixture's handles so that the next case begins clean.
        StartHost({c.Plugin});
        c.Arrange(*this);
        Find();
        // Boxes raised during discovery are cleared, so only those from the click are compared.
        Prompts.Boxes.clear();
        Click(c.ShortName);
        EXPECT_EQ(Prompts.Boxes, c.Boxes);
        EXPECT_EQ(Form->logText(), c.Logged);
        TPlugin *entry = Form->plugins().lookup(c.ShortName);
        EXPECT_FALSE(entry->Active) << "no relays reach a plug-in that did not start";
        Form->Log("after");
        // The failed plug-in's library reference is given back later, so the test waits for Loaded
        // to drop instead of checking it at once.
        EXPECT_TRUE(WaitFor([&] { return !entry->Loaded; })) << "its library reference is given back";
        Form.reset();
        DropOwnReferences();
    }
}

TEST_F(Activation, PluginWithoutMessageExportRunsSilentlyAndCanBeReleased) {
    StartWithPlugins({"silent"});
    Click("Silent");
    TPlugin *entry = Form->plugins().lookup("Silent");
    EXPECT_TRUE(entry->Loaded);
    EXPECT_TRUE(entry->Active);
    // silent exports no message function, so MessageProc is null and no message can be delivered
    // to it.
    EXPECT_EQ(entry->MessageProc, nullptr);
    EXPECT_TRUE(Prompts.Boxes.empty());
    Click("Silent"); // nothing to show it with
    Form->Log("a line nobody hears");

    // A plug-in without a message function can still ask for release through its record's
    // callback.
    Send(entry->Info, amRelease);
    // The request only marks a release as due. The unload itself happens on a later timer tick.
    EXPECT_TRUE(Form->plugins().releasePending());
    EXPECT_TRUE(WaitFor([&] { return !entry->Loaded; }));
    EXPECT_FALSE(Form->plugins().releasePending());
}

using Relay = HostTest;

TEST_F(Relay, LogLineReachesEveryPluginBeforeItJoinsTheLog) {
    StartWithPlugins({"recorder_alpha", "recorder_bravo"});
    Record("recorder_alpha");
    Record("recorder_bravo");
    Click("Alpha");
    Click("Bravo");
    Form->Log("earlier");
    Events.clear();

    // A line sent by Alpha goes out to both active plug-ins before it is added to the log.
    Send(InfoOf(*Form, "Alpha"), amLog, "from Alpha");
    ASSERT_EQ(Events.size(), 2u);
    for (const TEvent &event : Events) {
        SCOPED_TRACE(event.Plugin);
        EXPECT_EQ(event.Kind, amLog);
        EXPECT_EQ(event.HostText, "from Alpha");
        // While the relay runs, the log still holds only the earlier line.
        EXPECT_EQ(event.LogText, "\r\nearlier") << "the line is not in the log yet";
    }
    // Alpha hears its own line, second after Bravo. Unlike document events, log lines are not kept
    // from their sender.
    EXPECT_EQ(Events[1].Plugin, "Alpha") << "the sender hears its own line";
    EXPECT_EQ(Form->logText(), "\r\nearlier\r\nfrom Alpha");
    // STREQ compares the text that Alpha's record points at, which by now includes the new line.
    EXPECT_STREQ(*InfoOf(*Form, "Alpha")->LogText, "\r\nearlier\r\nfrom Alpha");
}

TEST_F(Relay, LineLoggedDuringARelayDoesNotReplaceTheRelayedLine) {
    StartWithPlugins({"recorder_alpha", "recorder_bravo"});
    Record("recorder_alpha");
    Record("recorder_bravo");
    Click("Alpha");
    Click("Bravo");
    Events.clear();
    // Bravo, first in the list, answers the line with one of its own.
    OnEvent = [](const TEvent &event) {
        // Bravo sends a line while it is still handling the outer one.
        if (event.Plugin == "Bravo" && event.Kind == amLog && event.HostText == "outer")
            Send(event.Info, amLog, "inner");
    };
    Form->Log("outer");
    std::vector<std::string> seen;
    for (const TEvent &event : Events) seen.push_back(event.Plugin + ":" + event.HostText);
    // The inner line reaches both plug-ins before the outer line reaches Alpha. Each line joins
    // the log after its own relay, so inner is logged before outer.
    EXPECT_EQ(seen, (std::vector<std::string>{"Bravo:outer", "Bravo:inner", "Alpha:inner", "Alpha:outer"}));
    EXPECT_EQ(Form->logText(), "\r\ninner\r\nouter");
}

TEST_F(Relay, DocumentEventsPassOverTheirSender) {
    StartWithPlugins({"recorder_alpha", "recorder_bravo", "recorder_charlie"});
    for (const char *plugin : {"recorder_alpha", "recorder_bravo", "recorder_charlie"}) Record(plugin);
    for (const char *name : {"Alpha", "Bravo", "Charlie"}) Click(name);
    struct Case {
        uint8_t Kind;
        std::vector<std::string> Reached;
    };
    // amT3DModified and amT3DSelected from Alpha reach Charlie and then Bravo, never their sender.
    // amClearLog, amShow and the kinds 1, 10 and 255 sent by a plug-in reach no one.
    for (const Case &c : {Case{amT3DModified, {"Charlie", "Bravo"}}, Case{amT3DSelected, {"Charlie", "Bravo"}},
                          Case{amClearLog, {}}, Case{1, {}}, Case{amShow, {}}, Case{10, {}}, Case{255, {}}}) {
        SCOPED_TRACE(int(c.Kind));
        // Logging a line before each case lets the last check confirm that a plug-in's amClearLog
        // did not empty the log.
        Form->Log("kept");
        Events.clear();
        Send(InfoOf(*Form, "Alpha"), c.Kind);
        std::vector<std::string> reached;
        for (const TEvent &event : Events) {
            EXPECT_EQ(event.Kind, c.Kind);
            reached.push_back(event.Plugin);
        }
        EXPECT_EQ(reached, c.Reached);
        EXPECT_FALSE(Form->logText().empty()) << "a plug-in's amClearLog clears nothing";
    }
}

TEST_F(Relay, PluginsModifiedFollowsTheTreeForSave) {
    StartWithPlugins({"recorder_alpha"});
    Click("Alpha");
    TPluginInfo *alpha = InfoOf(*Form, "Alpha");
    Send(alpha, amT3DModified);
    // amT3DModified from a plug-in does not enable Save while no document is open.
    EXPECT_FALSE(Enabled("Action_FileSave"));
    ASSERT_TRUE(Form->document().open(WriteFile("valid.t3d", kValidT3D).toStdString()));
    EXPECT_TRUE(Enabled("Action_FileSave"));
    Send(alpha, amT3DModified);
    // Once a document is open, Save stays enabled after a plug-in reports a change. The Save menu
    // item follows the action.
    EXPECT_TRUE(Enabled("Action_FileSave"));
    EXPECT_TRUE(Form->findChild<QAction *>("MenuItem_Save")->isEnabled());
}

TEST_F(Relay, StatusAndProgressFromAPluginShowInTheirPanels) {
    StartWithPlugins({"recorder_alpha"});
    Click("Alpha");
    TPluginInfo *alpha = InfoOf(*Form, "Alpha");
    // The status text's \xB4 is not valid UTF-8 and is shown as U+00B4, the byte read as Latin-1.
    // The progress text is valid UTF-8 and is decoded as such.
    Send(alpha, amStatus, "Couldn\xB4t read");
    Send(alpha, amProgress, "Gr\xC3\xBC\xC3\x9F");
    EXPECT_EQ(Form->statusText(), QString::fromUtf8("Couldn\u00B4t read"));
    EXPECT_EQ(Form->progressText(), QString::fromUtf8("Gr\u00FC\u00DF"));
    // An empty progress text clears the panel.
    Send(alpha, amProgress, "");
    EXPECT_TRUE(Form->progressText().isEmpty());
    // Neither status nor progress text is added to the log.
    EXPECT_TRUE(Form->logText().empty());
}

using Release = HostTest;

TEST_F(Release, HappensOnTheNextTickOnlyAndOnceForTwoRequests) {
    StartWithPlugins({"recorder_alpha", "recorder_bravo"});
    Record("recorder_alpha");
    Record("recorder_bravo");
    Click("Alpha");
    Click("Bravo");
    // After this, the fixture holds no handles of its own to the libraries.
    DropOwnReferences(); // from here on only the host holds the libraries
    Events.clear();
    // Alpha asks twice, from inside its own message handler.
    OnEvent = [](const TEvent &event) {
        if (event.Plugin == "Alpha" && event.Kind == amLog) {
            Send(event.Info, amRelease);
            Send(event.Info, amRelease);
        }
    };
    // The clock shows that the unload waits for a timer tick and does not happen during the
    // request.
    QElapsedTimer clock;
    clock.start();
    Form->Log("please go");
    OnEvent = nullptr;
    TPlugin *alpha = Form->plugins().lookup("Alpha");
    EXPECT_TRUE(alpha->Loaded);
    // Straight after the request, Alpha is no longer active but is still loaded.
    EXPECT_FALSE(alpha->Active);
    EXPECT_TRUE(Form->plugins().releasePending());
    // The tick runs every 200 ms. The check at 150 ms leaves room for timer slack.
    EXPECT_EQ(Form->findChild<QTimer *>("Timer")->interval(), 200);
    // Alpha's two requests inside its own handler delivered no amRelease there.
    EXPECT_EQ(KindsOf("Alpha"), Kinds({amLog})) << "no release inside the request";

    Events.clear();
    Form->Log("after the request");
    // A plug-in waiting for release gets no relays.
    EXPECT_EQ(KindsOf("Alpha"), Kinds()) << "a plug-in waiting for release gets no relays";
    EXPECT_EQ(KindsOf("Bravo"), Kinds({amLog}));

    ASSERT_TRUE(WaitFor([&] { return !alpha->Loaded; }));
    EXPECT_GE(clock.elapsed(), 150);
    // The two requests lead to a single amRelease.
    EXPECT_EQ(KindsOf("Alpha"), Kinds({amRelease}));
    EXPECT_FALSE(Form->plugins().releasePending());
    EXPECT_TRUE(Form->plugins().lookup("Bravo")->Active);
    // Only the reference taken on activation is given back. The library stays loaded through the
    // one kept from registration.
    EXPECT_TRUE(IsLoaded(PluginPath("recorder_alpha"))) << "only the activation's reference is given back";
}

TEST_F(Release, WaitsUntilThePluginsOwnCallHasReturned) {
    StartWithPlugins({"recorder_alpha"});
    Record("recorder_alpha");
    Click("Alpha");
    DropOwnReferences();
    Prompts.FileAnswers = {QString()};
    // The save dialog stays open past several ticks, as a user would keep it.
    Prompts.AnswerDelayMs = 700;
    int pluginFrames = 0;    // the plug-in's own calls on the stack
    int releasesInside = 0;  // amRelease that arrived while one was unfinished
    OnEvent = [&](const TEvent &event) {
        // Any amRelease that arrives while the handler below is still running is counted.
        if (event.Kind == amRelease && pluginFrames > 0) ++releasesInside;
        if (event.Kind != amLog || event.HostText != "go") return;
        // Inside its own message handler the plug-in asks to be released and
        // then to save the selection; the host's dialog runs inside that call.
        ++pluginFrames;
        Send(event.Info, amRelease);
        // amT3DSaveSelected makes the host ask a save question inside this call. The empty answer
        // prepared above cancels it.
        Send(event.Info, amT3DSaveSelected);
        --pluginFrames;
    };
    Events.clear();
    Form->Log("go");

    ASSERT_EQ(Prompts.FileQuestions.size(), 1u) << "the save dialog ran inside the call";
    // Ticks that fired while the dialog was open did not deliver the release.
    EXPECT_EQ(releasesInside, 0) << "amRelease arrived inside the plug-in's unfinished call";
    TPlugin *alpha = Form->plugins().lookup("Alpha");
    EXPECT_TRUE(alpha->Loaded) << "the library was given back under the running call";
    EXPECT_FALSE(alpha->Active);
    EXPECT_TRUE(Form->plugins().releasePending()) << "the release is still due";
    ASSERT_TRUE(WaitFor([&] { return !alpha->Loaded; }));
    // The release arrives only after the plug-in's handler has returned.
    EXPECT_EQ(KindsOf("Alpha"), Kinds({amLog, amRelease})) << "the line, then the release after the call";
    EXPECT_FALSE(Form->plugins().releasePending());
}

TEST_F(Release, ClickWhilePendingShowsAndTheTickStillReleases) {
    StartWithPlugins({"recorder_alpha"});
    Record("recorder_alpha");
    Click("Alpha");
    TPluginInfo *first = InfoOf(*Form, "Alpha");
    // The first record's message pointer is kept so that a new activation can be shown to hand out
    // a fresh one.
    TApiMessage *firstMessage = first->PluginMessage;
    Send(first, amRelease);
    Events.clear();
    Click("Alpha");
    // A click while a release is due only shows the plug-in. It does not cancel the release.
    EXPECT_EQ(KindsOf("Alpha"), Kinds({amShow}));
    ASSERT_TRUE(WaitFor([&] { return !Form->plugins().lookup("Alpha")->Loaded; }));
    EXPECT_EQ(KindsOf("Alpha"), Kinds({amShow, amRelease}));

    // Activated anew, with a new record.
    Events.clear();
    Click("Alpha");
    // The next click activates the plug-in anew, with the full opening messages and a new record.
    EXPECT_EQ(KindsOf("Alpha"), kOpening);
    TPluginInfo *second = InfoOf(*Form, "Alpha");
    EXPECT_NE(second, first);
    EXPECT_NE(second->PluginMessage, firstMessage);
    EXPECT_EQ(second->Callback, &ApiCallback);
    for (const TEvent &event : Events) EXPECT_EQ(event.Info, second);
}

TEST_F(Release, RequestWithAForeignRecordChangesNothing) {
    StartWithPlugins({"recorder_alpha"});
    Click("Alpha");
    // The stranger record was never handed out by the host, though it carries the real callback.
    TApiMessage message{};
    TPluginInfo stranger{};
    stranger.PluginMessage = &message;
    stranger.Callback = InfoOf(*Form, "Alpha")->Callback;
    Send(&stranger, amRelease);
    // A release naming a record the host did not hand out changes no plug-in.
    EXPECT_FALSE(Form->plugins().releasePending());
    EXPECT_TRUE(Form->plugins().lookup("Alpha")->Active);
}

TEST_F(Release, ClosingAPluginWindowAsksAndTheTickRemovesIt) {
    StartWithPlugins({"logview"});
    Form->show();
    EXPECT_FALSE(Enabled("Action_FileClose")) << "no child window yet";
    Form->Log("first line");
    Click("Log");
    // logview opens one MDI child window, titled Log.
    ASSERT_EQ(Form->mdiArea()->subWindowList().size(), 1);
    QPointer<QMdiSubWindow> window = Form->mdiArea()->subWindowList().first();
    EXPECT_EQ(window->windowTitle(), "Log");
    // The Close action becomes enabled only once a child window exists. Enabling may lag, so the
    // test waits for it.
    EXPECT_TRUE(WaitFor([&] { return Enabled("Action_FileClose"); }));

    Click("Log"); // shown again: no second window
    EXPECT_EQ(Form->mdiArea()->subWindowList().size(), 1);

    Trigger("Action_FileClose");
    // A second close before the tick leads to no second release.
    Trigger("Action_FileClose"); // the user insists before the tick
    // Closing only asks for a release. The window is destroyed at the tick, and the QPointer then
    // turns null.
    EXPECT_FALSE(window.isNull()) << "closing only asks for release";
    EXPECT_TRUE(Form->plugins().releasePending());
    ASSERT_TRUE(WaitFor([&] { return window.isNull(); }));
    EXPECT_FALSE(Form->plugins().lookup("Log")->Loaded);
    EXPECT_TRUE(WaitFor([&] { return !Enabled("Action_FileClose"); }));

    // After the release, a click starts the plug-in anew and it opens a fresh window.
    Click("Log");
    ASSERT_EQ(Form->mdiArea()->subWindowList().size(), 1) << "a fresh window after the release";
}

using PluginExceptions = HostTest;

TEST_F(PluginExceptions, AreCaughtAtTheBoundaryAndLoggedAfterTheLine) {
    StartWithPlugins({"thrower", "recorder_alpha"});
    Record("recorder_alpha");
    Click("Alpha");
    Click("Thrower");
    // The thrower fails on every line, the report's own line included.
    Export<void (*)(int, uint32_t, uint32_t)>("thrower", "Thrower_Set")(0, 1u << amLog | 1u << amClearLog, 0);
    Events.clear();
    Form->Log("line");
    // The report is appended after the line and relayed once. The thrower fails on the report's
    // own relay as well, but that failure is not reported again.
    EXPECT_EQ(Form->logText(), "\r\nline\r\n(Exception) Thrower fails on kind 0");
    std::vector<std::string> heard;
    for (const TEvent &event : Events) heard.push_back(event.HostText);
    EXPECT_EQ(heard, (std::vector<std::string>{"line", "(Exception) Thrower fails on kind 0"}))
        << "the report is relayed once and never cuts into the line";

    // Clearing the log relays amClearLog. The clear happens first and the thrower's failure is
    // logged after it.
    Form->onExecuteAction_ClearLog();
    EXPECT_EQ(Form->logText(), "\r\n(Exception) Thrower fails on kind 2") << "the clear happens, then the report";

    // Now the thrower throws no named exceptions, only exceptions with no message on amT3DSelected
    // and amRelease.
    Export<void (*)(int, uint32_t, uint32_t)>("thrower", "Thrower_Set")(0, 0, 1u << amT3DSelected | 1u << amRelease);
    Form->onExecuteAction_ClearLog();
    // Alpha's selection is relayed to Thrower, which fails with an unknown exception.
    Send(InfoOf(*Form, "Alpha"), amT3DSelected);
    EXPECT_EQ(Form->logText(), "\r\n(Exception) unknown exception in plugin \"thrower.so\"");

    // The host goes on: the release still completes.
    Form->onExecuteAction_ClearLog();
    // The thrower fails on amRelease at the tick, and that failure is logged, yet the library is
    // still given back and Alpha stays active.
    Send(InfoOf(*Form, "Thrower"), amRelease);
    ASSERT_TRUE(WaitFor([&] { return !Form->plugins().lookup("Thrower")->Loaded; }));
    EXPECT_EQ(Form->logText(), "\r\n(Exception) unknown exception in plugin \"thrower.so\"");
    EXPECT_TRUE(Form->plugins().lookup("Alpha")->Active);
}

TEST_F(PluginExceptions, ThrownOnShowAfterActivationIsLogged) {
    StartWithPlugins({"thrower"});
    Click("Thrower");
    // The thrower is already active, so its failure on amShow is only logged and raises no box.
    Export<void (*)(int, uint32_t, uint32_t)>("thrower", "Thrower_Set")(0, 1u << amShow, 0);
    Click("Thrower");
    EXPECT_EQ(Form->logText(), "\r\n(Exception) Thrower fails on kind 8");
    EXPECT_TRUE(Prompts.Boxes.empty()) << "boxes only for activation";
}

TEST_F(PluginExceptions, EscapingAnEventHandlerIsLoggedAndTheProgramGoesOn) {
    StartWithPlugins({});
    // An exception escaping any Qt event handler, here a zero-delay timer, is caught and logged
    // with its message, and the event loop goes on.
    QTimer::singleShot(0, Form.get(), [] { throw std::runtime_error("handler failed"); });
    ASSERT_TRUE(WaitFor([&] { return !Form->logText().empty(); }));
    EXPECT_EQ(Form->logText(), "\r\n(Exception) handler failed");
}
