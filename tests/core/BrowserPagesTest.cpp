/*
 * Exercises what pages ask of the browser: dialogs, capture, sign-in, certificates, new windows,
 * downloads and addresses for other apps, along with failed loads, finding and copying. Questions
 * go to a ScriptedPageDialogs, which hands out the queued replies in order and records each
 * question, so tests can check what was asked as well as what came back. With no reply queued, a
 * question stays open until answerNext. Preferences and stored defaults are shared by the whole
 * process, so tests set or clear the ones they depend on. The last tests need no fixture and check
 * the image menu's address filter and LinkStatus.
 */
#include <filesystem>
#include <fstream>

#include "BrowserFixture.h"
#include "ScriptedPageDialogs.h"
#include "core/Defaults.h"
#include "core/Download.h"
#include "core/Preferences.h"
#include "places/DownloadList.h"

namespace tolva::test {

namespace {

struct BrowserPages : BrowserFixture {
  std::shared_ptr<ScriptedPageDialogs> sheets = std::make_shared<ScriptedPageDialogs>();
  // The base SetUp must run first, as it creates the browser that receives the scripted dialogs. A
  // test that called makeBrowser again would have to set them again.
  void SetUp() override {
    BrowserFixture::SetUp();
    browser->questions.dialogs = sheets;
  }
  // Builds a reply by button position: 0 is the first button, 1 the second, and -1 means closed
  // without one. The text counts for prompts only.
  PageDialogs::Reply button(int i, std::string text = "") {
    PageDialogs::Reply r;
    r.button = i;
    r.text = std::move(text);
    return r;
  }
};

}  // namespace

TEST_F(BrowserPages, APageThatKeepsAskingCanBeStoppedOrClosed) {
  auto keep = add("https://keep.test/");
  auto tab = add("https://a.test/");
  int answers = 0;
  auto alert = [&] {
    browser->questions.pageDialog(tab.get(), Browser::DialogKind::alert, "a.test", "Again", "", [&](bool, auto) { ++answers; });
  };
  sheets->replies = {button(0), button(0)};
  alert();
  alert();
  ASSERT_EQ(sheets->asked.size(), 2u);
  EXPECT_FALSE(sheets->asked[0].check) << "a first dialog is plain";
  EXPECT_TRUE(sheets->asked[1].check) << "from the second the page's dialogs can be stopped";
  // Ticking the check is enough to stop the dialogs, even when this one is closed without pressing
  // a button.
  PageDialogs::Reply stop = button(-1);
  stop.checked = true;
  sheets->replies = {stop};
  alert();
  alert();
  alert();
  EXPECT_EQ(sheets->asked.size(), 3u) << "stopped dialogs are answered without asking";
  // Five alerts led to three questions, yet the page got five answers. A stopped dialog still has
  // to be answered, or the page would go on waiting for it.
  EXPECT_EQ(answers, 5);

  // A question still open when its tab closes ends with the tab; Ctrl+W on a question closes its tab.
  auto other = add("https://b.test/");
  // The replies are used up by now, so this question stays open until answerNext below.
  browser->questions.pageDialog(other.get(), Browser::DialogKind::confirm, "b.test", "Sure?", "", [](bool, auto) {});
  browser->close(*tab);
  // Closing tab dismisses for that tab alone and leaves the question on other open.
  ASSERT_EQ(sheets->dismissed.size(), 1u);
  EXPECT_EQ(sheets->dismissed[0], tab.get());
  PageDialogs::Reply closing = button(-1);
  closing.closeTab = true;
  sheets->answerNext(closing);
  // -1 means not in the list. The local shared_ptr keeps the tab alive for this lookup.
  EXPECT_EQ(browser->tabList.indexOf(*other), -1);
}

// Only button 0 counts as agreement, and only an agreed prompt returns text. An empty text is an
// answer of its own, distinct from none, so pressing the first button on an empty field gives an
// empty string.
TEST_F(BrowserPages, PageDialogsAnswer) {
  auto tab = add("https://a.test/");
  struct Case {
    Browser::DialogKind kind;
    PageDialogs::Reply reply;
    bool ok;
    std::optional<std::string> text;
  } cases[] = {
      {Browser::DialogKind::alert, button(0), true, std::nullopt},
      {Browser::DialogKind::confirm, button(0), true, std::nullopt},
      {Browser::DialogKind::confirm, button(1), false, std::nullopt},
      {Browser::DialogKind::confirm, button(-1), false, std::nullopt},  // closed without a button
      {Browser::DialogKind::prompt, button(0, "typed"), true, "typed"},
      {Browser::DialogKind::prompt, button(0, ""), true, ""},
      {Browser::DialogKind::prompt, button(1, "typed"), false, std::nullopt},
  };
  // The rows share one tab. None of the replies stops its dialogs, so each row is really asked.
  for (const auto& c : cases) {
    sheets->replies.push_back(c.reply);
    int calls = 0;
    bool ok = false;
    std::optional<std::string> text;
    browser->questions.pageDialog(tab.get(), c.kind, "a.test", "Hello", "start", [&](bool o, std::optional<std::string> t) {
      ++calls;
      ok = o;
      text = t;
    });
    // The page's callback must run exactly once, whichever button was used.
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(ok, c.ok);
    EXPECT_EQ(text, c.text);
  }
  // The positions in asked follow the rows: 0 is the alert, 1 the first confirm and 4 the first
  // prompt, whose field starts with the given default.
  EXPECT_EQ(sheets->asked[0].title, "a.test");
  EXPECT_EQ(sheets->asked[0].buttons.size(), 1u);
  EXPECT_EQ(sheets->asked[1].buttons.size(), 2u);
  EXPECT_EQ(sheets->asked[4].field, "start");

  sheets->replies.push_back(button(0));
  // With no host to name, the title falls back to a general one.
  browser->questions.pageDialog(tab.get(), Browser::DialogKind::alert, "", "x", "", [](bool, auto) {});
  EXPECT_EQ(sheets->asked.back().title, "This page says");
}

TEST_F(BrowserPages, CaptureAnswersAreRememberedPerOrigin) {
  auto tab = add("https://meet.test/room");
  std::vector<bool> decisions;
  auto record = [&](bool grant) { decisions.push_back(grant); };
  browser->questions.requestCapture(tab.get(), "https://meet.test", CaptureChoice::Kind::microphone, record);
  ASSERT_TRUE(browser->questions.asking().has_value());
  EXPECT_EQ(browser->questions.asking()->host, "meet.test");
  EXPECT_EQ(browser->questions.asking()->wants, "microphone");
  // A second question while one is open is refused at once and does not queue.
  browser->questions.requestCapture(tab.get(), "https://other.test", CaptureChoice::Kind::camera, record);
  // The only answer so far belongs to the second request; the first is still waiting for the user.
  ASSERT_EQ(decisions, std::vector<bool>{false});
  browser->questions.allowCapture();
  EXPECT_FALSE(browser->questions.asking().has_value());
  EXPECT_EQ(decisions, (std::vector<bool>{false, true}));

  // The earlier permission answers this at once, without opening a question.
  browser->questions.requestCapture(tab.get(), "https://meet.test", CaptureChoice::Kind::microphone, record);
  EXPECT_EQ(decisions.back(), true);
  EXPECT_FALSE(browser->questions.asking().has_value());
  // The camera of the same host, and the microphone of another port, still ask.
  browser->questions.requestCapture(tab.get(), "https://meet.test", CaptureChoice::Kind::camera, record);
  EXPECT_TRUE(browser->questions.asking().has_value());
  browser->questions.denyCapture();
  browser->questions.requestCapture(tab.get(), "https://meet.test:8443", CaptureChoice::Kind::microphone, record);
  EXPECT_TRUE(browser->questions.asking().has_value());
  browser->questions.denyCapture();

  // Drops the stored permission, so the request that was just granted silently has to ask again.
  browser->questions.forgetCaptureChoices();
  browser->questions.requestCapture(tab.get(), "https://meet.test", CaptureChoice::Kind::microphone, record);
  EXPECT_TRUE(browser->questions.asking().has_value());
  browser->questions.denyCapture();
}

TEST_F(BrowserPages, CaptureOnPageWithoutHostIsNeverRemembered) {
  // Choices stored by other tests would otherwise turn up in the search through the keys at the
  // end.
  browser->questions.forgetCaptureChoices();
  auto tab = add("data:text/html,hi");
  int asked = 0;
  for (int i = 0; i < 2; ++i) {
    browser->questions.requestCapture(tab.get(), "data:text/html,hi", CaptureChoice::Kind::camera, [](bool) {});
    if (browser->questions.asking()) {
      ++asked;
      EXPECT_EQ(browser->questions.asking()->host, "This page");
    }
    // Allowed both times. If the first permission were remembered, the second round would not ask
    // and the count would stay at 1.
    browser->questions.allowCapture();
  }
  EXPECT_EQ(asked, 2);
  // rfind with position 0 gives 0 exactly when the key starts with the prefix, so this checks that
  // no capture choice was stored at all.
  for (const auto& key : Storage::defaults().keys()) EXPECT_NE(key.rfind("capture.", 0), 0u) << key;
}

// The flag tells whether an earlier attempt on the same challenge was refused. Attempts are
// counted under the key that combines host, port and realm, and after two questions the next
// refusal is cancelled without asking. This keeps wrong credentials from bringing the dialog back
// for ever.
TEST_F(BrowserPages, SignInIsAskedTwiceThenCancelled) {
  auto tab = add("https://a.test/");
  std::vector<Browser::Credentials> answers;
  auto answer = [&](Browser::Credentials c) { answers.push_back(c); };
  PageDialogs::Reply signIn = button(0);
  signIn.user = "ann";
  signIn.password = "wrong";
  sheets->replies = {signIn, signIn};
  browser->questions.signIn(tab.get(), "a.test:443|Staff", "a.test", "Staff", false, answer);
  browser->questions.signIn(tab.get(), "a.test:443|Staff", "a.test", "Staff", true, answer);
  browser->questions.signIn(tab.get(), "a.test:443|Staff", "a.test", "Staff", true, answer);
  ASSERT_EQ(answers.size(), 3u);
  EXPECT_EQ(answers[0], std::make_pair(std::string("ann"), std::string("wrong")));
  // No credentials is how a cancelled sign-in is reported.
  EXPECT_FALSE(answers[2].has_value());
  ASSERT_EQ(sheets->asked.size(), 2u);  // the third was cancelled without a question
  EXPECT_EQ(sheets->asked[0].detail, "\u201cStaff\u201d");
  // The second question says that the first attempt failed.
  EXPECT_NE(sheets->asked[1].detail.find("try again"), std::string::npos);
  // A fresh challenge starts counting again.
  sheets->replies = {button(1)};
  // The flag is false again, so the user is asked although the same key was cancelled just before.
  // Button 1 declines.
  browser->questions.signIn(tab.get(), "a.test:443|Staff", "a.test", "Staff", false, answer);
  EXPECT_EQ(sheets->asked.size(), 3u);
  EXPECT_FALSE(answers.back().has_value());
}

TEST_F(BrowserPages, UntrustedCertificates) {
  auto tab = add("https://self.test/");
  std::vector<bool> answers;
  auto answer = [&](bool proceed) { answers.push_back(proceed); };
  // A loopback address goes ahead without a question.
  browser->questions.untrusted(tab.get(), "127.0.0.1", "https://127.0.0.1:8443/", answer);
  EXPECT_TRUE(sheets->asked.empty());
  // The buttons are the other way round from a page dialog: 0 backs out and 1 goes ahead.
  sheets->replies = {button(1), button(0)};
  browser->questions.untrusted(tab.get(), "self.test", "https://self.test/", answer);
  // Going ahead once is not remembered here, so the same address is asked about again and can be
  // refused this time.
  browser->questions.untrusted(tab.get(), "self.test", "https://self.test/", answer);
  EXPECT_EQ(answers, (std::vector<bool>{true, true, false}));
  EXPECT_EQ(sheets->asked.size(), 2u);
  EXPECT_TRUE(sheets->asked[0].warning);
}

TEST_F(BrowserPages, FailedLoadsAndTheAddressField) {
  auto front = add("https://front.test/");
  auto back = add("https://back.test/");
  choose(front);
  browser->address.editing.set(false);
  browser->address.typed.set("");

  // This report and the next one end a load without being an error to show. The tab must get no
  // failure page and the address field must stay closed.
  browser->navigation.didFail(front.get(), "WebKitNetworkError", 302, "https://front.test/next");
  EXPECT_FALSE(front->failure().has_value());
  browser->navigation.didFail(front.get(), "WebKitPolicyError", 102, "https://front.test/file.zip");
  EXPECT_FALSE(front->failure().has_value());
  EXPECT_FALSE(browser->address.editing());

  // A background tab's failure shows on its own page but leaves the field of the tab on screen alone.
  back->title.set("");
  browser->navigation.didFail(back.get(), "g-resolver-error-quark", -1003, "https://back.test/");
  ASSERT_TRUE(back->failure().has_value());
  EXPECT_EQ(back->failure()->url, "https://back.test/");
  // Without a title of its own, the tab is named by what happened.
  EXPECT_EQ(back->title(), back->failure()->title());
  EXPECT_FALSE(browser->address.editing());
  EXPECT_EQ(browser->address.typed(), "");

  // A tab with a title keeps it.
  front->title.set("Front");
  int focus = browser->address.focusRequest();
  // The front tab is on screen, so its failure also opens the address field with the address that
  // failed and asks for focus, ready to be corrected.
  browser->navigation.didFail(front.get(), "g-resolver-error-quark", -1003, "https://front.test/x");
  EXPECT_TRUE(browser->address.editing());
  EXPECT_EQ(browser->address.typed(), "https://front.test/x");
  EXPECT_EQ(browser->address.focusRequest(), focus + 1);
  EXPECT_EQ(front->title(), "Front");
  // Once a page commits, the failure no longer applies and is cleared.
  browser->navigation.didCommit(*front);
  EXPECT_FALSE(front->failure().has_value());
}

TEST_F(BrowserPages, WindowsFromPagesAndClosingThem) {
  auto opener = add("https://a.test/");
  auto other = add("https://b.test/");
  choose(other);
  auto popup = browser->makeTab(Privacy::normal, Purpose::browsing);
  // Opened beforehand, to show that a new window ends the address edit.
  browser->address.editing.set(true);
  // The place comes from the opener and not from the selection: other is selected, yet the popup
  // lands at index 1, right after its opener.
  browser->insertWindow(opener.get(), popup, "https://a.test/pop");
  EXPECT_EQ(browser->tabList.tabs(), (Browser::TabList{opener, popup, other}));  // beside its opener
  EXPECT_EQ(browser->tabList.activeID(), popup->id());
  EXPECT_EQ(popup->opener, opener->id());
  EXPECT_FALSE(browser->address.editing());
  EXPECT_EQ(popup->address(), "https://a.test/pop");

  browser->navigation.pageDidClose(*popup);
  // The ordinary rule would pick other, the tab to the right. A window closed by its page goes
  // back to its opener instead.
  EXPECT_EQ(browser->tabList.activeID(), opener->id());
  EXPECT_EQ(browser->tabWithID(popup->id()), nullptr);

  // A window whose opener is no tab goes last.
  auto stray = browser->makeTab(Privacy::normal, Purpose::browsing);
  browser->insertWindow(nullptr, stray, "https://c.test/");
  EXPECT_EQ(browser->tabList.tabs().back(), stray);
  // With no opener given, the tab selected at that moment is recorded, which is opener since the
  // popup closed.
  EXPECT_EQ(stray->opener, opener->id());  // the tab shown when it opened
}

TEST_F(BrowserPages, PrivateOpenersPopupsStayOutOfTheSession) {
  auto opener = addBlank(true);
  opener->go("https://secret.test/");
  // The popup is created with its opener's privacy and configuration, which is what keeps it
  // private.
  auto popup = browser->makeTab(opener->privacy(), Purpose::browsing, opener->configuration());
  browser->insertWindow(opener.get(), popup, "https://secret.test/pop");
  EXPECT_TRUE(popup->isPrivate());
  browser->session.remember(true);
  auto written = writtenSession();
  // Having no file at all passes too. If there is one, neither private tab's address may appear
  // anywhere in it.
  if (written) EXPECT_EQ(written->dump().find("secret.test"), std::string::npos);
}

TEST_F(BrowserPages, DownloadsGetNumberedNamesAndReachTheList) {
  auto folder = Storage::supportFolder() / "dl";
  Preferences::shared().downloads.set(folder);
  Preferences::shared().asksWhereToSave.set(false);
  std::vector<std::filesystem::path> destinations;
  // Two names repeat, one is empty and one carries a path and a line break. The number goes before
  // the last extension, so archive.tar.gz becomes archive.tar 2.gz. The empty name becomes
  // download, and the last is cut down to a plain evil.sh inside the folder.
  for (const char* suggested : {"report.pdf", "report.pdf", "archive.tar.gz", "archive.tar.gz", "", "../../evil\n.sh"}) {
    auto d = browser->downloads.start("https://files.test/x");
    browser->downloads.chooseDestination(*d, suggested, [&](std::optional<std::filesystem::path> p) {
      // ASSERT leaves only the lambda when it fails, not the test; the comparison of names below
      // then shows the gap.
      ASSERT_TRUE(p.has_value());
      destinations.push_back(*p);
    });
    browser->downloads.finished(*d);
  }
  std::vector<std::string> names;
  for (const auto& p : destinations) {
    EXPECT_EQ(p.parent_path(), folder);
    names.push_back(p.filename().string());
  }
  EXPECT_EQ(names, (std::vector<std::string>{"report.pdf", "report 2.pdf", "archive.tar.gz", "archive.tar 2.gz",
                                             "download", "evil.sh"}));
  ASSERT_EQ(browser->downloads.list().kept().size(), 6u);
  // The list runs from newest to oldest, so the last download started is at the front.
  EXPECT_EQ(browser->downloads.list().kept().front().name, "evil.sh");
  EXPECT_EQ(browser->downloads.list().kept().front().from, "files.test");
  EXPECT_TRUE(browser->downloads.downloading().empty());
}

TEST_F(BrowserPages, TheToastNamesTheFileBeforeNumbering) {
  Preferences::shared().downloads.set(Storage::supportFolder() / "dl");
  Preferences::shared().asksWhereToSave.set(false);
  for (int i = 0; i < 2; ++i) {
    auto d = browser->downloads.start("https://files.test/report.pdf");
    browser->downloads.chooseDestination(*d, "report.pdf", [](auto) {});
  }
  // The second file has to be numbered on disk, but the toast keeps the name the page suggested.
  EXPECT_EQ(browser->toast.text(), "Downloading report.pdf");
}

TEST_F(BrowserPages, NamedDownloadsAreUsedOnceAndKeptInsideTheFolder) {
  auto folder = Storage::supportFolder() / "dl";
  Preferences::shared().downloads.set(folder);
  Preferences::shared().asksWhereToSave.set(false);
  // A name set in advance for this address. It replaces the suggested one, and its parent path is
  // dropped so that the file stays in the folder.
  browser->downloads.named["https://files.test/a"] = "../outside.txt";
  std::optional<std::filesystem::path> first, second;
  auto d1 = browser->downloads.start("https://files.test/a");
  browser->downloads.chooseDestination(*d1, "a.bin", [&](auto p) { first = p; });
  // The first download used the entry up, so the same address now gets the suggested name.
  auto d2 = browser->downloads.start("https://files.test/a");
  browser->downloads.chooseDestination(*d2, "a.bin", [&](auto p) { second = p; });
  EXPECT_EQ(*first, folder / "outside.txt");
  EXPECT_EQ(*second, folder / "a.bin");
}

TEST_F(BrowserPages, AFailedDownloadIsNeverRecordedAsFinished) {
  Preferences::shared().downloads.set(Storage::supportFolder() / "dl");
  Preferences::shared().asksWhereToSave.set(false);
  auto d = browser->downloads.start("https://files.test/big.iso");
  std::optional<std::filesystem::path> where;
  browser->downloads.chooseDestination(*d, "big.iso", [&](auto p) { where = p; });
  browser->downloads.failed(*d);
  // Ignored because the download has already failed. Otherwise it would enter the list as if it
  // were complete.
  browser->downloads.finished(*d);  // the engine reports the end once more
  EXPECT_TRUE(browser->downloads.list().kept().empty());
  EXPECT_EQ(browser->toast.text(), "Download failed");
  EXPECT_FALSE(std::filesystem::exists(*where));  // the empty placeholder is gone
  EXPECT_TRUE(browser->downloads.downloading().empty());
}

TEST_F(BrowserPages, TheSavePanelChoosesOrCancels) {
  Preferences::shared().downloads.set(Storage::supportFolder() / "dl");
  Preferences::shared().asksWhereToSave.set(true);
  auto d = browser->downloads.start("https://files.test/r.pdf");
  // No path stands for a cancelled panel, and the download then gets no destination.
  sheets->saveAs = std::nullopt;
  int cancelled = 0;
  browser->downloads.chooseDestination(*d, "r.pdf", [&](auto p) { cancelled += !p; });
  EXPECT_EQ(cancelled, 1);
  EXPECT_EQ(sheets->saveNames.back(), "r.pdf");
  // The path picked in the panel is used even outside the downloads folder, and the toast takes
  // its name from it.
  sheets->saveAs = Storage::supportFolder() / "elsewhere" / "mine.pdf";
  auto d2 = browser->downloads.start("https://files.test/r.pdf");
  browser->downloads.chooseDestination(*d2, "r.pdf", [](auto) {});
  EXPECT_EQ(browser->toast.text(), "Downloading mine.pdf");
  // Preferences outlive the test, so the panel is switched off again for those that follow.
  Preferences::shared().asksWhereToSave.set(false);
}

TEST_F(BrowserPages, FiftyFirstDownloadDropsTheOldest) {
  Preferences::shared().downloads.set(Storage::supportFolder() / "dl");
  Preferences::shared().asksWhereToSave.set(false);
  for (int i = 0; i < 51; ++i) {
    auto d = browser->downloads.start("https://files.test/" + std::to_string(i));
    browser->downloads.chooseDestination(*d, "f" + std::to_string(i) + ".txt", [](auto) {});
    browser->downloads.finished(*d);
  }
  const auto& kept = browser->downloads.list().kept();
  // f0 to f50 are 51 downloads and the list holds 50, so f0 falls out and f1 is the oldest left.
  ASSERT_EQ(kept.size(), 50u);
  EXPECT_EQ(kept.front().name, "f50.txt");
  EXPECT_EQ(kept.back().name, "f1.txt");
}

TEST_F(BrowserPages, LateFindAnswersAreDropped) {
  auto tab = add("https://a.test/");
  choose(tab);
  std::vector<std::function<void(unsigned)>> pending;
  std::vector<std::string> sought;
  // Keeps the callbacks instead of answering, so the test decides in which order the results
  // arrive.
  browser->pageServices.finder = [&](Tab&, const std::string& needle, bool, std::function<void(unsigned)> answer) {
    sought.push_back(needle);
    pending.push_back(std::move(answer));
  };
  browser->find.show();
  EXPECT_TRUE(browser->find.finding());
  browser->find.needle.set("zz");     // searches at once
  browser->find.needle.set("hello");  // a newer search
  ASSERT_EQ(pending.size(), 2u);
  // Answers the newer search for hello first, with three matches.
  pending[1](3);
  EXPECT_FALSE(browser->find.missed());
  EXPECT_EQ(browser->find.count(), 3u);
  // An answer counts only if it belongs to the latest search. Were this one accepted, it would set
  // the count to 0 and report a miss for hello.
  pending[0](0);  // the older needle's miss arrives late
  EXPECT_FALSE(browser->find.missed());
  EXPECT_EQ(browser->find.count(), 3u);

  browser->find.search(false);
  // The same result from the latest search does count as a miss.
  pending.back()(0);
  EXPECT_TRUE(browser->find.missed());
  browser->find.close();
  EXPECT_FALSE(browser->find.finding());
  EXPECT_FALSE(browser->find.missed());
  EXPECT_EQ(browser->find.needle(), "");
  // Read after the first close, so a search started by the second one would show.
  std::size_t searches = sought.size();
  browser->find.close();  // the second close does nothing
  EXPECT_EQ(sought.size(), searches);
}

TEST_F(BrowserPages, CopyCommands) {
  std::vector<std::string> copied;
  browser->pageServices.copyText = [&](const std::string& text) { copied.push_back(text); };
  // No tab is selected yet, so there is nothing to copy.
  browser->pageCommands.copyAddress();
  EXPECT_TRUE(copied.empty());
  auto tab = add("https://a.test/p?q=1");
  choose(tab);
  browser->pageCommands.copyAddress();
  EXPECT_EQ(browser->toast.text(), "Address copied");
  tab->title.set("A [b] \\c");
  browser->pageCommands.copyMarkdownLink();
  ASSERT_EQ(copied.size(), 2u);
  EXPECT_EQ(copied[0], "https://a.test/p?q=1");
  // Brackets and backslashes in the title get a backslash in front, so they can't end the link
  // text early. The address goes in unchanged.
  EXPECT_EQ(copied[1], "[A \\[b\\] \\\\c](https://a.test/p?q=1)");
  EXPECT_EQ(browser->toast.text(), "Link copied");
  browser->pageCommands.stopSound();
  EXPECT_EQ(browser->toast.text(), "Paused");
}

// A clicked link opens the other app directly, while an action not marked as a click has to be
// confirmed by the user first. A page can't start other programs on its own this way.
TEST_F(BrowserPages, OutsideAddressesAskFirst) {
  auto tab = add("https://a.test/");
  std::vector<std::string> launched;
  // Gives the name of the app that handles a scheme, or none if no app does.
  browser->pageServices.outsideApp = [](const std::string& scheme) -> std::optional<std::string> {
    if (scheme == "nope") return std::nullopt;
    return std::string("Handler");
  };
  browser->pageServices.launchOutside = [&](const std::string& url) { launched.push_back(url); };
  NavigationPolicy::Action click;
  click.url = "mailto:x@y.z";
  click.kind = NavigationPolicy::Kind::linkActivated;
  // Cancelled for the tab, because the other app takes the address over.
  EXPECT_EQ(browser->navigation.decidePolicy(tab.get(), click), NavigationPolicy::Decision::cancel);
  EXPECT_EQ(launched, std::vector<std::string>{"mailto:x@y.z"});
  EXPECT_TRUE(sheets->asked.empty());

  NavigationPolicy::Action scripted;
  scripted.url = "zoommtg://join?x=1";
  // Button 1 refuses and button 0 opens, so the launch count stays at 1 after the first try and
  // rises with the second.
  sheets->replies = {button(1), button(0)};
  browser->navigation.decidePolicy(tab.get(), scripted);
  EXPECT_EQ(launched.size(), 1u);
  browser->navigation.decidePolicy(tab.get(), scripted);
  EXPECT_EQ(launched.back(), "zoommtg://join?x=1");
  EXPECT_EQ(sheets->asked[0].title, "Open \u201cHandler\u201d?");

  // No app handles this scheme, so there is nothing to offer and no question appears.
  scripted.url = "nope:x";
  browser->navigation.decidePolicy(tab.get(), scripted);
  EXPECT_EQ(sheets->asked.size(), 2u);
}

}  // namespace tolva::test

namespace tolva::test {

// The scheme decides, whatever its case: web, data and blob addresses pass, while file, ftp and an
// address without a scheme don't.
TEST(ImageMenu, OnlyAddressesTheMenuCanActOn) {
  EXPECT_TRUE(Browser::takesImageMenu("https://a.test/x.png"));
  EXPECT_TRUE(Browser::takesImageMenu("HTTP://a.test/x.png"));
  EXPECT_TRUE(Browser::takesImageMenu("data:image/png;base64,AAAA"));
  EXPECT_TRUE(Browser::takesImageMenu("blob:https://a.test/123"));
  EXPECT_FALSE(Browser::takesImageMenu("file:///tmp/x.png"));
  EXPECT_FALSE(Browser::takesImageMenu("ftp://a.test/x.png"));
  EXPECT_FALSE(Browser::takesImageMenu("x.png"));
}

}  // namespace tolva::test

#include "pages/LinkStatus.h"

namespace tolva::test {

TEST(LinkStatus, LeavingALinkHidesAMomentLater) {
  ManualClock clock;
  LinkStatus status(clock);
  status.show(std::string("https://a.test/"));
  EXPECT_EQ(status.destination(), "https://a.test/");
  status.show(std::nullopt);
  // Shorter than hideDelay, so the link is still shown.
  clock.advance(0.05);
  EXPECT_TRUE(status.destination().has_value());
  // Straight onto another link: the pending hide is dropped and the bubble never blinks.
  status.show(std::string("https://b.test/"));
  // Gives a hide left over from the first link time to fire; it must not remove the second one.
  clock.advance(1);
  EXPECT_EQ(status.destination(), "https://b.test/");
  status.show(std::nullopt);
  // Just past the delay, with nothing shown in between, the hide takes effect.
  clock.advance(LinkStatus::hideDelay + 0.01);
  EXPECT_FALSE(status.destination().has_value());

}

// The side is chosen when a link is shown, from where the pointer last was: in the bubble's corner it moves
// right; moving about over the same link does not move it.
TEST(LinkStatus, MovesAsideWhenThePointerIsInItsCorner) {
  ManualClock clock;
  LinkStatus status(clock);
  struct Case {
    double x, fromBottom, width;
    bool right;
  } cases[] = {{100, 20, 1000, true}, {100, 80, 1000, false}, {621, 20, 1000, true}, {700, 20, 1000, false},
               {600, 10, 2000, true}, {663, 10, 2000, false}};
  for (const auto& c : cases) {
    status.pointerAt(c.x, c.fromBottom, c.width);
    // The first two rows give the same address, so show has to choose the side again even for a
    // link already on display.
    status.show(std::string("https://a.test/") + std::to_string(c.x));
    EXPECT_EQ(status.onRight(), c.right) << c.x << " " << c.fromBottom << " " << c.width;
  }
  status.pointerAt(100, 20, 1000);
  status.show(std::string("https://a.test/"));
  ASSERT_TRUE(status.onRight());
  // The pointer is now well above the corner, but without another show the side stays as it was.
  status.pointerAt(100, 300, 1000);
  EXPECT_TRUE(status.onRight());
  // Narrow windows give the bubble a share of their width, 300 of 500. The same share of 2000
  // would be 1200, but a ceiling holds it at 640.
  EXPECT_EQ(LinkStatus::widest(500), 300);
  EXPECT_EQ(LinkStatus::widest(2000), 640);
}

}  // namespace tolva::test
