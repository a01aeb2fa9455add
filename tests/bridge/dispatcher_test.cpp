/*
 * Drives the command bridge without a window: JSON arguments go through the command table or the
 * dispatcher, and replies come back as resolved or rejected text. A fake host keeps the main
 * loop's tasks in a queue that the test thread drains itself, so a reply posted from a worker is
 * seen only once the test pumps that queue. Blocking the preview workers lets decodes pile up,
 * which makes the order they run in visible. Host, preview queue and dispatcher are declared in
 * that order because the later ones refer to the earlier ones and must be destroyed first.
 */
#include "bridge/bridge_message.hpp"
#include "bridge/command_table.hpp"
#include "bridge/dispatcher.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <deque>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iostream>
#include <latch>
#include <mutex>
#include <optional>
#include <thread>
#include <unistd.h>

namespace {

using json = nlohmann::json;
using namespace std::string_literals;

// Only the version is set here. Tests that save sessions or read capture times build their own
// context with the path of a database in a temporary folder.
const CommandContext kContext = [] {
  CommandContext context;
  context.app_version = "1.0.0";
  return context;
}();

// Runs the command on the calling thread, with no dispatcher, host or worker in between. The
// arguments must be valid JSON, since json::parse throws on anything else.
Reply call(std::string_view name, const char *args_json) {
  return run_command(name, json::parse(args_json), kContext);
}

// Compares the table as an ordered list of names and thread kinds. A command that is added,
// removed, moved or given another Runs value fails here until the expected list is changed to
// match; the order of the rows counts because vectors are compared element by element.
TEST(CommandTable, HoldsEveryCommandWithItsThread) {
  std::vector<std::pair<std::string, Runs>> table;
  for (const CommandEntry &command : command_table()) {
    table.emplace_back(command.name, command.runs);
  }
  const std::vector<std::pair<std::string, Runs>> expected = {
      {"open_folder_dialog", Runs::folder_dialog},
      {"take_open_request", Runs::open_request},
      {"list_folder", Runs::sync},
      {"resolve_path", Runs::sync},
      {"read_file_slice", Runs::sync},
      {"read_orientation", Runs::sync},
      {"open_path", Runs::sync},
      {"open_external", Runs::sync},
      {"get_app_version", Runs::sync},
      {"check_dcraw", Runs::sync},
      {"decode_raw_path", Runs::decode},
      {"decode_raw_bytes", Runs::decode},
      {"preview_cache_info", Runs::async},
      {"preview_cache_clear", Runs::async},
      {"jpeg_rendition_bytes", Runs::decode},
      {"trash_files", Runs::async},
      {"delete_permanent", Runs::async},
      {"export_to_folder", Runs::async},
      {"cancel_operation", Runs::sync},
      {"write_xmp_rating", Runs::metadata},
      {"sync_xmp_ratings", Runs::metadata},
      {"restore_xmp_ratings", Runs::metadata},
      {"read_xmp_hints", Runs::metadata},
      {"read_camera_metadata", Runs::metadata},
      {"read_capture_times", Runs::metadata},
      {"open_session", Runs::session},
      {"save_session_photo", Runs::session},
      {"save_session_view", Runs::session},
      {"start_fresh_session", Runs::session},
      {"mark_session_moved", Runs::session},
      {"forget_session", Runs::session},
      {"recent_sessions", Runs::session},
      {"retry_session_saves", Runs::session},
  };
  EXPECT_EQ(table, expected);
}

// One call and the whole rejection text expected for it. Nothing is matched in part, so a change
// of wording in the argument reader fails the test as well.
struct RejectionCase {
  const char *name;
  const char *args;
  const char *text;
};

TEST(ArgumentReading, RejectsWithTheExactTexts) {
  // The rows also fix which check comes first. A null for a required key counts as missing, not as
  // a wrong type. Stars must be a non-negative integer before their range is looked at, so -1 and
  // 6 get different texts. The rows with bad stars or a bad label leave out withExtension yet
  // report their own error, so both are read before that key.
  const RejectionCase cases[] = {
      {"no_such_command", "{}", "Command no_such_command not found"},
      {"LIST_FOLDER", "{}", "Command LIST_FOLDER not found"},
      {"list_folder", "{}",
       "invalid args `folderPath` for command `list_folder`: command list_folder missing required "
       "key folderPath"},
      {"list_folder", R"({"folderPath": null})",
       "invalid args `folderPath` for command `list_folder`: command list_folder missing required "
       "key folderPath"},
      {"list_folder", R"({"folderPath": 7})",
       "invalid args `folderPath` for command `list_folder`: invalid type: number, expected a "
       "string"},
      {"delete_permanent", R"({"files": ["/nowhere/x.jpg"], "confirm": "true"})",
       "invalid args `confirm` for command `delete_permanent`: invalid type: string, expected a "
       "boolean"},
      // Arguments are read in order: the first bad one is reported.
      {"delete_permanent", R"({"confirm": "yes"})",
       "invalid args `files` for command `delete_permanent`: command delete_permanent missing "
       "required key files"},
      {"trash_files", R"({"files": ["/a", 3]})",
       "invalid args `files` for command `trash_files`: invalid type: number, expected a string"},
      {"read_file_slice", R"({"filePath": "/x", "byteLength": -1})",
       "invalid args `byteLength` for command `read_file_slice`: invalid type: number, expected a "
       "non-negative integer"},
      {"export_to_folder", R"({"sourcePaths": [], "targetFolder": "/tmp"})",
       "invalid args `folderName` for command `export_to_folder`: command export_to_folder missing "
       "required key folderName"},
      {"delete_permanent", R"({"files": [], "confirm": false})", "Must set confirm=true"},
      {"write_xmp_rating", R"({"filePath": "/x.cr2", "decision": "maybe"})",
       "invalid args `decision` for command `write_xmp_rating`: expected keep, delete, star or "
       "null"},
      {"write_xmp_rating", R"({"filePath": "/x.cr2", "decision": "keep"})",
       "invalid args `withExtension` for command `write_xmp_rating`: command write_xmp_rating "
       "missing required key withExtension"},
      {"write_xmp_rating", R"({"filePath": "/x.cr2", "decision": "keep", "stars": 6})",
       "invalid args `stars` for command `write_xmp_rating`: not a number of stars from 0 to 5"},
      {"write_xmp_rating", R"({"filePath": "/x.cr2", "decision": "keep", "stars": -1})",
       "invalid args `stars` for command `write_xmp_rating`: invalid type: number, expected a "
       "non-negative integer"},
      {"write_xmp_rating", R"({"filePath": "/x.cr2", "decision": null, "label": "purple"})",
       "invalid args `label` for command `write_xmp_rating`: not red, yellow, green, blue or "
       "null"},
      {"sync_xmp_ratings", R"({"photos": [{"filePath": "/x.cr2", "stars": 2, "label": "Red"}]})",
       "invalid args `label` for command `sync_xmp_ratings`: not red, yellow, green, blue or "
       "null"},
      {"save_session_view", R"({"folderPath": "/tmp", "view": 3})",
       "invalid args `view` for command `save_session_view`: invalid type: number, expected a "
       "string"},
      {"read_xmp_hints", R"({"files": "/x.cr2"})",
       "invalid args `files` for command `read_xmp_hints`: invalid type: string, expected a "
       "sequence"},
  };
  for (const RejectionCase &c : cases) {
    const Reply reply = call(c.name, c.args);
    EXPECT_FALSE(reply.resolved) << c.name << " " << c.args;
    EXPECT_EQ(reply.text, c.text) << c.name << " " << c.args;
  }
}

TEST(ArgumentReading, OptionalArgumentsMayBeAbsentOrNull) {
  EXPECT_EQ(call("get_app_version", "{}").text, "\"1.0.0\"");
  // Arguments that are null as a whole count as an empty object.
  EXPECT_EQ(call("get_app_version", "null").text, "\"1.0.0\"");
  const auto dir = std::filesystem::temp_directory_path() / "velmora_dispatch_test";
  std::filesystem::create_directories(dir);
  const auto file = dir / "head.bin";
  std::ofstream(file) << "abc";
  // The first pass sends filePath alone, the second adds byteLength as null; both must return the
  // whole file. The path is pasted into the JSON unescaped, so the temporary folder's path must
  // hold no quote or backslash.
  for (const char *extra : {"", R"(, "byteLength": null)"}) {
    const std::string args = R"({"filePath": ")" + file.string() + "\"" + extra + "}";
    const Reply reply = call("read_file_slice", args.c_str());
    EXPECT_TRUE(reply.resolved);
    // The bytes travel as Base64 text: the three bytes abc become four characters, with no
    // padding.
    EXPECT_EQ(reply.text, R"({"data":"YWJj","error":null})");
  }
  std::filesystem::remove_all(dir);
  // Unknown keys are ignored; resolve_path runs with neither key.
  EXPECT_TRUE(call("resolve_path", R"({"unrelated": 1})").resolved);
}

// A host whose "main loop" is a queue drained by the test.
class QueueHost : public BridgeHost {
public:
  // Called from worker threads, hence the lock. The task is only stored; it runs when the test
  // thread calls run_pending. That keeps posted replies on one thread, so the tests can append
  // them to plain vectors without a lock of their own.
  void post_to_main(std::function<void()> task) override {
    std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
  }
  // Acts like a user who closes the dialog without choosing. It answers before returning, on the
  // calling thread, and the page gets null.
  void choose_folder(std::function<void(std::optional<std::string>)> done) override {
    done(std::nullopt);
  }
  // Records the event, then runs `on_event` on the sending thread (a worker).
  void send_event(std::string_view name, std::string detail_json) override {
    {
      std::lock_guard lock(mutex_);
      events_.emplace_back(std::string(name) + " " + detail_json);
    }
    // Runs after the lock is let go, because a test may block in here for as long as it likes.
    // With the lock still held, events() on the test thread and events from other workers would
    // have to wait for it.
    if (on_event) {
      on_event();
    }
  }
  // Returns a copy made under the lock, so the caller can compare it while workers go on adding
  // events.
  std::vector<std::string> events() {
    std::lock_guard lock(mutex_);
    return events_;
  }
  // Set this before dispatching anything that sends events: send_event reads it on a worker
  // without taking the lock.
  std::function<void()> on_event;

  // Takes the whole queue out under the lock and runs it after letting go, so a task may post
  // again without locking the mutex twice. What it posts lands in the emptied queue and waits for
  // the next call. The result tells whether anything ran, so callers sleep only when there was
  // nothing to do.
  bool run_pending() {
    std::deque<std::function<void()>> tasks;
    {
      std::lock_guard lock(mutex_);
      tasks.swap(tasks_);
    }
    for (auto &task : tasks) {
      task();
    }
    return !tasks.empty();
  }

private:
  std::mutex mutex_;
  std::deque<std::function<void()>> tasks_;
  std::vector<std::string> events_;
};

// The preview queue the window hands the dispatcher: `threads` workers in front of the shared
// preview service, answering preview requests through the host's main loop.
struct PreviewQueue {
  // With an explicit thread count a test knows how many blocking tasks fill the pool. With one
  // thread the decodes also run strictly one after another, so the order of the replies shows the
  // order in which the queue picked them.
  explicit PreviewQueue(QueueHost &host, std::size_t threads = WorkerPool::cores())
      : workers(WorkerPool::Order::arrival, threads),
        scheduler([this](PreviewScheduler::Task task) { workers.run(std::move(task)); },
                  [&host](PreviewScheduler::Task task) { host.post_to_main(std::move(task)); },
                  [](const std::string &path, PreviewKind kind, unsigned threads_of_one) {
                    return shared_preview_service().get(path, kind, threads_of_one);
                  }) {}
  // The order of these two members matters: the pool is built before the scheduler and destroyed
  // after it, so the scheduler has a pool to hand tasks to for its whole life. It reaches the pool
  // through a captured `this`, so a PreviewQueue must stay where it was built.
  WorkerPool workers;
  PreviewScheduler scheduler;
};

TEST(Dispatcher, AnswersSyncCallsAtOnceAndAsyncCallsOnTheMainLoop) {
  QueueHost host;
  PreviewQueue previews(host);
  Dispatcher dispatcher(host, kContext, previews.scheduler);
  std::vector<std::string> answers;
  const auto record = [&answers](Reply reply) {
    answers.push_back((reply.resolved ? "ok " : "rejected ") + reply.text);
  };
  // A sync command has called back by the time dispatch returns, so its answer is checked without
  // pumping the host.
  dispatcher.dispatch("get_app_version", json::object(), record);
  ASSERT_EQ(answers, std::vector<std::string>{"ok \"1.0.0\""});

  // Sent before the dialog call but answered after it. The host answers the dialog inside
  // dispatch, which makes two answers with the version, while this rejection sits in the host's
  // queue until the loop below runs it.
  dispatcher.dispatch("trash_files", json::object(), record);
  dispatcher.dispatch("open_folder_dialog", json::object(), record);
  // The async rejection comes back only through the main loop.
  EXPECT_EQ(answers.size(), 2u);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (answers.size() < 3 && std::chrono::steady_clock::now() < deadline) {
    if (!host.run_pending()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  // at() throws if the replies did not come within the ten seconds, so a timeout ends as a failed
  // test and not as a read past the end of the vector.
  EXPECT_EQ(answers.at(1), "ok null");
  EXPECT_EQ(answers.at(2), "rejected invalid args `files` for command `trash_files`: command "
                           "trash_files missing required key files");
}

// A host holding the open requests of launches, oldest first.
class LaunchHost : public QueueHost {
public:
  std::deque<std::vector<std::string>> requests;
  // Hands out a launch's request once: the paths are moved out before pop_front destroys their
  // element. An empty queue gives nullopt, which reaches the page as null.
  std::optional<std::vector<std::string>> take_open_request() override {
    if (requests.empty()) {
      return std::nullopt;
    }
    auto oldest = std::move(requests.front());
    requests.pop_front();
    return oldest;
  }
};

TEST(Dispatcher, HandsOutOpenRequestsOldestFirstThenNull) {
  LaunchHost host;
  const auto dir = std::filesystem::temp_directory_path() / "velmora_open_request_test";
  std::filesystem::create_directories(dir);
  // The first request names an existing folder. The second holds a missing file and a web address:
  // both are refused with a reason of their own, yet the call as a whole still resolves.
  host.requests.push_back({dir.string()});
  host.requests.push_back({(dir / "gone.jpg").string(), "https://example.com/a.jpg"});
  PreviewQueue previews(host);
  Dispatcher dispatcher(host, kContext, previews.scheduler);
  std::vector<std::string> answers;
  const auto record = [&answers](Reply reply) {
    answers.push_back((reply.resolved ? "ok " : "rejected ") + reply.text);
  };
  // Three calls for two requests: the third finds the queue empty, and its null overtakes the two
  // replies that still wait for a look at the disk.
  for (int i = 0; i < 3; ++i) {
    dispatcher.dispatch("take_open_request", json::object(), record);
  }
  // The empty queue answers at once; the paths are looked at on a worker.
  ASSERT_EQ(answers, std::vector<std::string>{"ok null"});
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (answers.size() < 3 && std::chrono::steady_clock::now() < deadline) {
    if (!host.run_pending()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  // Removed only after the wait, as a worker may look at the folder until then, and before the
  // assertion on the count, which would leave the test early and the folder behind.
  std::filesystem::remove_all(dir);
  ASSERT_EQ(answers.size(), 3u);
  // The null answer stays at index 0. The other two first differ after folderPath, where a quote
  // sorts before the n of null, so the answer with the folder lands at index 1 and the one with
  // the refusals at index 2.
  std::sort(answers.begin() + 1, answers.end()); // the two workers may finish in either order
  EXPECT_EQ(answers[1], R"(ok {"folderPath":")" + dir.string() + R"(","files":[],"refused":[]})");
  EXPECT_EQ(answers[2],
            R"j(ok {"folderPath":null,"files":[],"refused":[{"path":")j" +
                (dir / "gone.jpg").string() +
                R"j(","reason":"No such file or directory (os error 2)"},)j"
                R"j({"path":"https://example.com/a.jpg","reason":"not a local file"}]})j");
}

// Runs the host's main loop until `done` holds or ten seconds have passed.
template <typename Done> bool run_until(QueueHost &host, Done done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // The condition is tested before the clock, so one that already holds returns true without
  // running a task. One round may run several tasks, so a condition such as size() == 5 needs
  // exactly that many replies outstanding: a count that jumps from 4 to 6 would not be noticed and
  // the wait would time out.
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) {
      return false;
    }
    if (!host.run_pending()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  return true;
}

// One message as the page posts it, through the parser and the dispatcher; the answer as
// "ok TEXT" or "rejected TEXT".
std::string post(const std::string &message) {
  // Host, queue and dispatcher are made anew for the message, so no waiting task or reply carries
  // over from one table row to the next.
  QueueHost host;
  PreviewQueue previews(host);
  Dispatcher dispatcher(host, kContext, previews.scheduler);
  std::optional<std::string> answer;
  auto parsed = parse_bridge_message(message);
  // The parser returns either a text, which is the reason for refusing the message, or the call. A
  // refused message goes back from here and does not reach the dispatcher.
  if (auto *rejection = std::get_if<std::string>(&parsed)) {
    return "rejected " + *rejection;
  }
  auto &call = std::get<BridgeCall>(parsed);
  dispatcher.dispatch(call.name, std::move(call.args), [&answer](const Reply &reply) {
    answer = (reply.resolved ? "ok " : "rejected ") + reply.text;
  });
  // An ASSERT would not compile in a function that returns a string. A timeout is therefore
  // recorded together with the message, and the caller gets "no answer", which matches none of the
  // expected texts.
  EXPECT_TRUE(run_until(host, [&answer] { return answer.has_value(); })) << message;
  return answer.value_or("no answer");
}

// Gives `depth` arrays inside one another, the innermost empty: 2 gives [[]].
std::string nested_arrays(int depth) {
  return std::string(depth, '[') + std::string(depth, ']');
}

TEST(BridgeMessages, RefusesDeepNestingAndBadPrioritiesWithClearTexts) {
  const std::string too_deep =
      "rejected invalid bridge message: arguments nested too deeply (more than 64 levels)";
  const std::string bad_priority =
      "rejected invalid args `priority` for command `decode_raw_path`: invalid type: number, "
      "expected a string";
  // The limit is hit exactly: the message object plus 63 arrays makes 64 levels and passes, while
  // 64 arrays make 65 and are refused. One row puts args before cmd, so the refusal must not
  // depend on the command's name having been read already.
  const std::pair<std::string, std::string> cases[] = {
      // The message object is the first level, its args the second.
      {R"({"cmd":"get_app_version","args":)" + nested_arrays(100'000) + "}", too_deep},
      {R"({"cmd":"get_app_version","args":)" + nested_arrays(64) + "}", too_deep},
      {R"({"cmd":"get_app_version","args":)" + nested_arrays(63) + "}", R"(ok "1.0.0")"},
      {R"({"args":)" + nested_arrays(100'000) + R"(,"cmd":"get_app_version"})", too_deep},
      // Brackets inside strings are text, not nesting.
      {R"({"cmd":"list_folder","args":{"folderPath":")" + std::string(200, '[') + R"("}})",
       R"(ok {"files":)"},
      {R"({"cmd":"get_app_version"})", R"(ok "1.0.0")"},
      {R"({"args":{}})", "rejected invalid bridge message: missing cmd"},
      {"[1,2", "rejected invalid bridge message: missing cmd"},
      {R"({"cmd":"decode_raw_path","args":{"filePath":"/nowhere/a.jpg","priority":-1}})",
       bad_priority},
      {R"({"cmd":"decode_raw_path","args":{"filePath":"/nowhere/a.jpg","priority":1.5}})",
       bad_priority},
      {R"({"cmd":"decode_raw_path","args":{"filePath":"/nowhere/a.jpg","priority":0}})",
       bad_priority},
      {R"({"cmd":"decode_raw_path","args":{"filePath":"/nowhere/a.jpg","priority":["next"]}})",
       "rejected invalid args `priority` for command `decode_raw_path`: invalid type: array, "
       "expected a string"},
      // Without a priority, or a null one, a decode runs as before; so it does with a name
      // the queue does not know (as the rest).
      {R"({"cmd":"decode_raw_path","args":{"filePath":"/nowhere/a.jpg"}})",
       R"(ok {"jpeg":null,"filename":"a.jpg")"},
      {R"({"cmd":"decode_raw_path","args":{"filePath":"/nowhere/a.jpg","priority":null}})",
       R"(ok {"jpeg":null,"filename":"a.jpg")"},
      {R"({"cmd":"decode_raw_path","args":{"filePath":"/nowhere/a.jpg","priority":"current"}})",
       R"(ok {"jpeg":null,"filename":"a.jpg")"},
      {R"({"cmd":"decode_raw_path","args":{"filePath":"/nowhere/a.jpg","priority":"0"}})",
       R"(ok {"jpeg":null,"filename":"a.jpg")"},
  };
  // A failure prints just the first 120 characters of the message, since the deepest rows hold
  // 200'000 brackets.
  for (const auto &[message, expected] : cases) {
    const std::string answer = post(message);
    // Records are compared by their start: the rest (an OS error text) is not this test's.
    EXPECT_EQ(answer.substr(0, expected.size()), expected) << message.substr(0, 120);
  }
}

// Holds every thread of a pool busy until released.
class BusyWorkers {
public:
  // Queues one blocking task per thread and returns once all of them are running. `threads` must
  // equal the size of an otherwise idle pool: with fewer, a thread stays free and decodes slip
  // through; with more, the extra tasks cannot start while the others block, started_ does not
  // reach zero and the constructor hangs.
  BusyWorkers(WorkerPool &workers, std::ptrdiff_t threads) : started_(threads) {
    for (std::ptrdiff_t i = 0; i < threads; ++i) {
      workers.run([this] {
        started_.count_down();
        release_.wait();
      });
    }
    started_.wait();
  }
  // The queued tasks hold `this`, so the object must neither be copied nor moved; deleting the
  // copy operations rules out both.
  BusyWorkers(const BusyWorkers &) = delete;
  BusyWorkers &operator=(const BusyWorkers &) = delete;
  // Lets the threads go even when a failed assertion ends the test early. The blocker is declared
  // after the preview queue, so this runs before the pool is destroyed.
  ~BusyWorkers() { release(); }
  void release() {
    // The latch starts at 1 and must not be counted below zero. The flag makes a second call
    // harmless, as when the destructor follows a release() made by the test.
    if (!released_) {
      released_ = true;
      release_.count_down();
    }
  }

private:
  std::latch started_;
  std::latch release_{1};
  bool released_ = false;
};

// Tells the replies apart. A decode of a path under /nowhere still resolves, with a record that
// carries the file name and no image. The text of a rejected call is not JSON, so parsing throws
// instead of giving a wrong name.
std::string filename_of(const std::string &record) {
  return json::parse(record).at("filename").get<std::string>();
}

TEST(Dispatcher, FileOperationsAnswerWhileEveryDecodeThreadIsBusy) {
  QueueHost host;
  PreviewQueue previews(host, 2);
  Dispatcher dispatcher(host, kContext, previews.scheduler);
  // Both decode threads are taken, so the three decodes dispatched next can only queue.
  BusyWorkers busy(previews.workers, 2);
  std::vector<std::string> answered;
  for (const char *path : {"/nowhere/1.jpg", "/nowhere/2.jpg", "/nowhere/3.jpg"}) {
    dispatcher.dispatch(
        "decode_raw_path", json{{"filePath", path}},
        [&answered](const Reply &reply) { answered.push_back(filename_of(reply.text)); });
  }
  const auto start = std::chrono::steady_clock::now();
  dispatcher.dispatch("trash_files", json{{"files", {"/nowhere/trash-me.jpg"}}},
                      [&answered](const Reply &reply) {
                        answered.push_back(reply.resolved ? "trash answered" : reply.text);
                      });
  dispatcher.dispatch(
      "export_to_folder",
      json{{"sourcePaths", json::array()}, {"targetFolder", "/nowhere"}, {"folderName", "x"}},
      [&answered](const Reply &reply) {
        answered.push_back(reply.resolved ? "export answered" : reply.text);
      });
  // These two answers can only come from the file operations, since no decode can start before the
  // release. Had trash_files or export_to_folder gone to the decode pool, this would time out.
  ASSERT_TRUE(run_until(host, [&answered] { return answered.size() == 2; }));
  // The time is only printed. The sole limit on it is the ten seconds of run_until.
  const auto waited = std::chrono::steady_clock::now() - start;
  std::cout << "trash_files answered after "
            << std::chrono::duration_cast<std::chrono::milliseconds>(waited).count()
            << " ms with every decode thread busy\n";
  // Sorted because the test does not lay down which of the two operations finishes first.
  std::sort(answered.begin(), answered.end());
  EXPECT_EQ(answered, (std::vector<std::string>{"export answered", "trash answered"}));

  busy.release();
  ASSERT_TRUE(run_until(host, [&answered] { return answered.size() == 5; }));
  // The first two entries are the file operations checked above. The rest is sorted on its own, as
  // two threads may finish three decodes in any order.
  std::sort(answered.begin() + 2, answered.end());
  EXPECT_EQ(std::vector(answered.begin() + 2, answered.end()),
            (std::vector<std::string>{"1.jpg", "2.jpg", "3.jpg"}));
}

// The decodes of photos the user has moved past (a current or next photo before the newest
// current one) wait with the rest.
TEST(Dispatcher, RunsTheCurrentPhotosDecodesFirstAndTheNewestOfEachPriorityFirst) {
  QueueHost host;
  PreviewQueue previews(host, 1);
  Dispatcher dispatcher(host, kContext, previews.scheduler);
  BusyWorkers busy(previews.workers, 1);
  std::vector<std::string> order;
  // name and priority (nullptr: none given, which ranks with the rest)
  const std::pair<const char *, const char *> calls[] = {
      {"a.jpg", nullptr},   {"b.jpg", "next"}, {"c.jpg", "current"}, {"d.jpg", "later"},
      {"e.jpg", "current"}, {"f.jpg", "next"}, {"g.jpg", "rest"}};
  // All seven wait behind the one held thread. e is the newest current photo and goes first, then
  // f, the next photo asked for after it. b and c came before e and so wait with a, d and g, where
  // the newest goes first: g, d, c, b, a. "later" is not a priority the queue knows, so d counts
  // as one of the rest.
  for (const auto &[name, priority] : calls) {
    json args{{"filePath", std::string("/nowhere/") + name}};
    // For nullptr the key is left out altogether, which differs from sending null; the test below
    // sends the null.
    if (priority != nullptr) {
      args["priority"] = priority;
    }
    dispatcher.dispatch("decode_raw_path", std::move(args),
                        [&order](const Reply &reply) { order.push_back(filename_of(reply.text)); });
  }
  busy.release();
  ASSERT_TRUE(run_until(host, [&order] { return order.size() == 7; }));
  // e is the current photo; c and b were passed on the way to it.
  EXPECT_EQ(order, (std::vector<std::string>{"e.jpg", "f.jpg", "g.jpg", "d.jpg", "c.jpg", "b.jpg",
                                             "a.jpg"}));
}

// A priority is one of the queue's names; any other text waits with the rest, as if none
// were given, never ahead of the photo on screen or the next one.
TEST(Dispatcher, DecodesWithAPriorityOfAnotherNameWaitWithTheRest) {
  QueueHost host;
  PreviewQueue previews(host, 1);
  Dispatcher dispatcher(host, kContext, previews.scheduler);
  BusyWorkers busy(previews.workers, 1);
  std::vector<std::string> order;
  const std::pair<const char *, json> calls[] = {
      {"current.jpg", "current"}, {"next.jpg", "next"}, {"upper.jpg", "CURRENT"}, {"empty.jpg", ""},
      {"rest.jpg", "rest"},       {"digit.jpg", "0"},   {"none.jpg", nullptr}};
  // The five that wait with the rest run newest first: none, digit, rest, empty, upper. If CURRENT
  // were matched without regard to case, upper.jpg would be the newest current photo and run
  // first, and current.jpg and next.jpg, which came before it, would fall back to the rest.
  for (const auto &[name, priority] : calls) {
    dispatcher.dispatch("decode_raw_path",
                        json{{"filePath", std::string("/nowhere/") + name}, {"priority", priority}},
                        [&order](const Reply &reply) { order.push_back(filename_of(reply.text)); });
  }
  busy.release();
  ASSERT_TRUE(run_until(host, [&order] { return order.size() == 7; }));
  EXPECT_EQ(order, (std::vector<std::string>{"current.jpg", "next.jpg", "none.jpg", "digit.jpg",
                                             "rest.jpg", "empty.jpg", "upper.jpg"}));
}

// The bridge's decodes and the preview:// requests wait in one queue: the order runs across
// both, and a decode for a photo the user has moved past yields to a newer current photo's
// request, whichever side asked.
TEST(Dispatcher, DecodesAndPreviewRequestsShareOneQueue) {
  QueueHost host;
  PreviewQueue previews(host, 1);
  Dispatcher dispatcher(host, kContext, previews.scheduler);
  BusyWorkers busy(previews.workers, 1);
  std::vector<std::string> order;
  // The replies of both helpers go into one list with a prefix for the side that asked, so a
  // single comparison shows the order across the two.
  const auto decode = [&](const char *name, const char *priority) {
    dispatcher.dispatch(
        "decode_raw_path",
        json{{"filePath", std::string("/nowhere/") + name}, {"priority", priority}},
        [&order](const Reply &reply) { order.push_back("decode " + filename_of(reply.text)); });
  };
  const auto preview = [&](const char *name, PreviewPriority priority) {
    // Goes to the scheduler directly, past the dispatcher. The inner callback copies the pointer
    // `name`, because it runs long after this helper has returned; the string literals it points
    // to outlive the test.
    previews.scheduler.request(
        PreviewRequest{std::string("/nowhere/") + name, PreviewKind::display, priority},
        [&order, name](const PreviewOutcome &outcome) {
          order.push_back("preview " + std::string(name) + " " + std::to_string(outcome.status));
        });
  };
  // The current request for 2.nef is the fourth of six. It sends the two earlier requests for
  // 1.nef back to the rest, although they came as current and next. 3.nef came after it and keeps
  // its place as next. The rest then runs newest first: row2, row1, the preview of 1, the decode
  // of 1.
  decode("1.nef", "current");
  preview("1.nef", PreviewPriority::next);
  decode("row1.nef", "rest");
  preview("2.nef", PreviewPriority::current); // the user moved on
  decode("3.nef", "next");
  preview("row2.nef", PreviewPriority::rest);
  // Counts the six requests only: the task that holds the thread went straight to the pool and is
  // unknown to the scheduler.
  EXPECT_EQ(previews.scheduler.waiting(), 6U);
  busy.release();
  ASSERT_TRUE(run_until(host, [&order] { return order.size() == 6; }));
  EXPECT_EQ(order,
            (std::vector<std::string>{"preview 2.nef 404", "decode 3.nef", "preview row2.nef 404",
                                      "decode row1.nef", "preview 1.nef 404", "decode 1.nef"}));
  EXPECT_EQ(previews.scheduler.waiting(), 0U);
}

TEST(Dispatcher, RefusesDecodesPastTheHeldBytesAndAcceptsAgainOnceDrained) {
  QueueHost host;
  PreviewQueue previews(host, 1);
  Dispatcher dispatcher(host, kContext, previews.scheduler, DispatchLimits{1000});
  // Kept in an optional so that the thread can be held twice: reset() runs the destructor, which
  // releases it, and emplace() blocks it anew. The blocker cannot be moved, so it is built in
  // place.
  std::optional<BusyWorkers> busy(std::in_place, previews.workers, 1);
  std::vector<std::pair<std::string, std::string>> answers; // filename, error
  const auto send = [&](const char *command, const char *name, std::size_t bytes) {
    const json args{{"filename", name}, {"data", std::string(bytes, 'A')}};
    dispatcher.dispatch(command, args, [&answers](const Reply &reply) {
      // A refusal is not a rejected call: it resolves with a record whose error is the text of
      // kDecodeQueueFull. An error of null is stored as an empty string, so the pairs can be
      // compared directly.
      ASSERT_TRUE(reply.resolved) << reply.text;
      const json record = json::parse(reply.text);
      answers.emplace_back(record.at("filename"), record.at("error").is_string()
                                                      ? record.at("error").get<std::string>()
                                                      : "");
    });
  };
  const std::string refused(kDecodeQueueFull);
  // 600 of the 1000 bytes are now held for as long as the thread is blocked. The next two calls
  // fail against the same sum, so both commands draw on one limit.
  send("decode_raw_bytes", "held.nef", 600);
  send("decode_raw_bytes", "over.nef", 600); // 1200 > 1000: refused at once
  send("jpeg_rendition_bytes", "over.tif", 600);
  // Both refusals are in without pumping the host: they are given during dispatch.
  ASSERT_EQ(answers.size(), 2U);
  EXPECT_EQ(answers[0], std::pair("over.nef"s, refused));
  EXPECT_EQ(answers[1], std::pair("over.tif"s, refused));
  // A refused call adds nothing to the sum: 600 plus 400 reaches the limit exactly and is
  // accepted, which would fail if either refusal had been counted.
  send("decode_raw_bytes", "fits.nef", 400); // 1000: still within
  EXPECT_EQ(answers.size(), 2U);

  busy.reset();
  ASSERT_TRUE(run_until(host, [&answers] { return answers.size() == 4; }));
  // What the decoder makes of a run of the letter A does not matter here; the error only has to
  // differ from the refusal.
  for (std::size_t i = 2; i < 4; ++i) {
    EXPECT_NE(answers[i].second, refused) << answers[i].first;
  }
  // Drained: a decode larger than the whole bound still runs when it is the only one.
  busy.emplace(previews.workers, 1);
  // 5000 is over the limit of 1000 but nothing else is held, so it is accepted. While it waits,
  // even 10 more bytes are refused. Without this exception a photo larger than the limit could not
  // be decoded at all.
  send("decode_raw_bytes", "large.nef", 5000);
  send("decode_raw_bytes", "after-large.nef", 10);
  ASSERT_EQ(answers.size(), 5U);
  EXPECT_EQ(answers[4], std::pair("after-large.nef"s, refused));
  busy.reset();
  ASSERT_TRUE(run_until(host, [&answers] { return answers.size() == 6; }));
  EXPECT_EQ(answers[5].first, "large.nef");
  EXPECT_NE(answers[5].second, refused);
}

// A folder of `count` files of 100 bytes each (p0.jpg, p1.jpg, ...) under the temporary
// folder, removed with everything in it.
class PhotoFolder {
public:
  // The process id keeps test programs that run side by side apart. Within one process the path is
  // the same for each object, so only one PhotoFolder may exist at a time. Whatever an earlier run
  // left under that name is cleared first.
  explicit PhotoFolder(int count)
      : path_(std::filesystem::temp_directory_path() /
              ("velmora_dispatch_ops_" + std::to_string(::getpid()))) {
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
    for (int i = 0; i < count; ++i) {
      const std::string file = path_ + "/p" + std::to_string(i) + ".jpg";
      std::ofstream(file) << std::string(100, 'x');
      files_.push_back(file);
    }
  }
  // The destructor deletes the folder, so a copy going out of scope would take the files away from
  // the original.
  PhotoFolder(const PhotoFolder &) = delete;
  PhotoFolder &operator=(const PhotoFolder &) = delete;
  ~PhotoFolder() { std::filesystem::remove_all(path_); }

  const std::string &path() const { return path_; }
  // The target is the photo folder itself, so the export lands in its subfolder Out and is removed
  // along with the photos.
  json export_args(const std::string &operation) const {
    return json{{"sourcePaths", files_},
                {"targetFolder", path_},
                {"folderName", "Out"},
                {"operation", operation}};
  }

private:
  std::string path_;
  std::vector<std::string> files_;
};

TEST(NamedOperations, AnExportTellsThePageItsFirstAndLastProgress) {
  PhotoFolder photos(3);
  QueueHost host;
  // No report in between is due within an hour: the page hears the start and the end.
  PreviewQueue previews(host, 1);
  Dispatcher dispatcher(host, kContext, previews.scheduler,
                        DispatchLimits{1U << 20U, std::chrono::hours(1)});
  std::optional<Reply> answer;
  dispatcher.dispatch("export_to_folder", photos.export_args("fav \"1\""),
                      [&answer](const Reply &reply) { answer = reply; });
  ASSERT_TRUE(run_until(host, [&answer] { return answer.has_value(); }));
  ASSERT_TRUE(answer->resolved) << answer->text;
  EXPECT_EQ(json::parse(answer->text).at("succeeded"), 3);
  // The list is read as soon as the reply is in, so the last report has to be sent before it.
  // Three files of 100 bytes give the total of 300, which is known before the first file is done.
  // The quotes in the operation's name must arrive escaped.
  EXPECT_EQ(
      host.events(),
      (std::vector<std::string>{
          R"(velmora-progress {"operation":"fav \"1\"","done":0,"total":3,"bytesDone":0,"bytesTotal":300})",
          R"(velmora-progress {"operation":"fav \"1\"","done":3,"total":3,"bytesDone":300,"bytesTotal":300})"}));
  // Without a name nothing is sent.
  json unnamed = photos.export_args("");
  // The key is taken out, not left as an empty text, so the call carries no name at all.
  unnamed.erase("operation");
  answer.reset();
  dispatcher.dispatch("export_to_folder", unnamed,
                      [&answer](const Reply &reply) { answer = reply; });
  ASSERT_TRUE(run_until(host, [&answer] { return answer.has_value(); }));
  // Still the two events of the first export; the second added none.
  EXPECT_EQ(host.events().size(), 2U);
}

TEST(NamedOperations, CancelStopsTheOperationOfThatNameWhichIsRefusedTwiceMeanwhile) {
  PhotoFolder photos(4);
  QueueHost host;
  PreviewQueue previews(host);
  Dispatcher dispatcher(host, kContext, previews.scheduler);
  // The export's first report (sent before any file) holds its worker until the test lets go.
  std::latch reported(1);
  std::latch release(1);
  std::atomic<bool> held{false};
  host.on_event = [&] {
    // exchange returns the old value, so only the first event gets in here. Later ones pass
    // straight through and cannot block on the latch.
    if (!held.exchange(true)) {
      reported.count_down();
      release.wait();
    }
  };
  std::vector<std::string> answers;
  const auto record = [&answers](const Reply &reply) {
    answers.push_back((reply.resolved ? "ok " : "rejected ") + reply.text);
  };
  dispatcher.dispatch("export_to_folder", photos.export_args("keeps"), record);
  // Makes sure the export is under way, and its name taken, before the calls below. Without it
  // cancel_operation could come first and answer false.
  reported.wait();
  dispatcher.dispatch("cancel_operation", json{{"operation", "keeps"}}, record);
  dispatcher.dispatch("cancel_operation", json{{"operation", "other"}}, record);
  dispatcher.dispatch("trash_files", json{{"files", json::array()}, {"operation", "keeps"}},
                      record);
  dispatcher.dispatch("trash_files", json{{"files", json::array()}, {"operation", 7}}, record);
  // Nothing has been pumped, so all four replies came out of dispatch itself. An operation's name
  // is therefore checked on the calling thread even for trash_files, whose other argument errors
  // come back through the main loop. This is an EXPECT because leaving the test here would keep
  // the worker waiting on `release`.
  EXPECT_EQ(answers,
            (std::vector<std::string>{
                "ok true", "ok false", "rejected Operation keeps is already under way",
                "rejected invalid args `operation` for command `trash_files`: invalid type: "
                "number, expected a string"}));
  release.count_down();
  ASSERT_TRUE(run_until(host, [&answers] { return answers.size() == 5; }));
  // Cuts off the "ok " that `record` puts in front, which leaves plain JSON.
  const json result = json::parse(answers[4].substr(3));
  EXPECT_EQ(result.at("cancelled"), true);
  EXPECT_EQ(result.at("results"), json::array());
  // is_empty throws for a missing path, so Out has to exist: the export makes its folder before it
  // notices the cancel.
  EXPECT_TRUE(std::filesystem::is_empty(photos.path() + "/Out")) << "no file was started";

  // Answered, the name is free again: nothing to cancel, and a new call may take it.
  dispatcher.dispatch("cancel_operation", json{{"operation", "keeps"}}, record);
  EXPECT_EQ(answers.back(), "ok false");
  dispatcher.dispatch("delete_permanent",
                      json{{"files", json::array()}, {"confirm", true}, {"operation", "keeps"}},
                      record);
  // Seven replies: the five before, the cancel that found nothing and this one. The earlier cancel
  // must not stick to the name, so the new operation reports cancelled as false.
  ASSERT_TRUE(run_until(host, [&answers] { return answers.size() == 7; }));
  EXPECT_EQ(answers.back(),
            R"(ok {"results":[],"sidecars":[],"succeeded":0,"failed":0,"cancelled":false})");
}

} // namespace

TEST(Dispatcher, SavesSessionsOnTheWriterThreadInTheOrderTheyCame) {
  // The clock's count in the name gives the run a folder of its own, so no database from an
  // earlier run is opened.
  const std::filesystem::path root =
      std::filesystem::temp_directory_path() /
      ("velmora_dispatch_" +
       std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
  std::filesystem::create_directories(root / "shoot");
  {
    // The inner block destroys the dispatcher, and with it the use of the database, before the
    // folder holding that database is deleted.
    QueueHost host;
    CommandContext context{"1.0.0", (root / "state/velmora/sessions.sqlite3").string()};
    PreviewQueue previews(host);
    Dispatcher dispatcher(host, context, previews.scheduler);
    const std::string shoot = (root / "shoot").string();
    // Left without its closing brace, so that a call can add a decision and a rotation before
    // closing it. The modification time is sent as text because a JavaScript number cannot hold 19
    // digits exactly.
    const std::string file =
        R"({"fileName": "a.nef", "size": 10, "modifiedNs": "1700000000000000009")";
    std::vector<std::string> answers;
    const auto record = [&answers](Reply reply) {
      answers.push_back((reply.resolved ? "ok " : "rejected ") + reply.text);
    };
    dispatcher.dispatch(
        "open_session",
        json::parse(R"({"folderPath": ")" + shoot + R"(", "files": [)" + file + "}]}"), record);
    dispatcher.dispatch("save_session_photo",
                        json::parse(R"({"folderPath": ")" + shoot + R"(", "files": [)" + file +
                                    R"(, "decision": "keep", "rotation": 90}]})"),
                        record);
    dispatcher.dispatch("save_session_photo",
                        json::parse(R"({"folderPath": ")" + shoot + R"(", "files": [)" + file +
                                    R"(, "decision": "maybe", "rotation": 90}]})"),
                        record);
    // The name points outside the folder. It has to be refused as a file name, before anything is
    // stored under it.
    dispatcher.dispatch(
        "save_session_photo",
        json::parse(
            R"({"folderPath": ")" + shoot +
            R"(", "files": [{"fileName": "../x", "size": 1, "modifiedNs": "1", "rotation": 0}]})"),
        record);
    dispatcher.dispatch(
        "open_session",
        json::parse(R"({"folderPath": ")" + shoot + R"(", "files": [)" + file + "}]}"), record);
    // Nothing is answered on the calling thread: the writer thread owns the database.
    EXPECT_TRUE(answers.empty());
    // The replies are checked by index below. The two rejections must also keep their place
    // between the saves, so bad arguments take the same way through the writer thread as good
    // ones.
    ASSERT_TRUE(run_until(host, [&answers] { return answers.size() == 5; }));
    const std::string saved = R"({"saved":true,"pending":0,"error":null})";
    EXPECT_EQ(answers[0], "ok {\"folder\":\"" + shoot + R"(","saved":[],"notice":null,"status":)" +
                              saved + R"(,"view":null})");
    EXPECT_EQ(answers[1], "ok " + saved);
    EXPECT_EQ(answers[2], "rejected invalid args `decision` for command `save_session_photo`: not "
                          "keep, delete or star");
    EXPECT_EQ(answers[3], "rejected invalid args `fileName` for command `save_session_photo`: not "
                          "the name of a file in the folder");
    // The second open sees the one valid save, keep and 90 degrees. Stars and label were not sent
    // and come back as 0 and null, and the two rejected calls have left nothing.
    EXPECT_EQ(
        answers[4],
        "ok {\"folder\":\"" + shoot +
            R"(","saved":[{"fileName":"a.nef","decision":"keep","rotation":90,"stars":0,"label":null}],"notice":null,"status":)" +
            saved + R"(,"view":null})");
    EXPECT_TRUE(std::filesystem::exists(root / "state/velmora/sessions.sqlite3"));
  }
  std::filesystem::remove_all(root);
}

TEST(Dispatcher, SavesStarsLabelsAndTheViewAndOpeningAnswersThem) {
  const std::filesystem::path root =
      std::filesystem::temp_directory_path() /
      ("velmora_dispatch_marks_" +
       std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
  std::filesystem::create_directories(root / "shoot");
  {
    QueueHost host;
    CommandContext context{"1.0.0", (root / "state/velmora/sessions.sqlite3").string()};
    PreviewQueue previews(host);
    Dispatcher dispatcher(host, context, previews.scheduler);
    const std::string shoot = (root / "shoot").string();
    const std::string file =
        R"({"fileName": "a.nef", "size": 10, "modifiedNs": "1700000000000000009")";
    std::vector<std::string> answers;
    const auto record = [&answers](Reply reply) {
      answers.push_back((reply.resolved ? "ok " : "rejected ") + reply.text);
    };
    // The start of an object, left open after the folder so that the calls below can add their own
    // keys.
    const std::string folder = R"({"folderPath": ")" + shoot + R"(", )";
    dispatcher.dispatch("save_session_photo",
                        json::parse(folder + R"("files": [)" + file +
                                    R"(, "decision": "keep", "rotation": 0, "stars": 3,
                                    "label": "red"}]})"),
                        record);
    // Refused whole: the stars of the second file are out of range.
    dispatcher.dispatch("save_session_photo",
                        json::parse(folder + R"("files": [)" + file +
                                    R"(, "decision": "star", "rotation": 0, "stars": 2},
                                    {"fileName": "a.jpg", "size": 1, "modifiedNs": "1",
                                    "rotation": 0, "stars": 7}]})"),
                        record);
    // The view is a text to the backend, even though it looks like JSON: it is sent as an escaped
    // string and comes back as one, not as an object.
    dispatcher.dispatch("save_session_view",
                        json::parse(folder + R"("view": "{\"show\":\"keeps\"}"})"), record);
    // 65537 bytes, one more than 64 KiB. Unlike a bad argument this does not reject the call: it
    // resolves with saved as false and the reason in error.
    dispatcher.dispatch("save_session_view",
                        json{{"folderPath", shoot}, {"view", std::string(64 * 1024 + 1, 'v')}},
                        record);
    dispatcher.dispatch("open_session", json::parse(folder + R"("files": [)" + file + "}]}"),
                        record);
    ASSERT_TRUE(run_until(host, [&answers] { return answers.size() == 5; }));
    const std::string saved = R"({"saved":true,"pending":0,"error":null})";
    EXPECT_EQ(answers[0], "ok " + saved);
    EXPECT_EQ(answers[1], "rejected invalid args `stars` for command `save_session_photo`: not a "
                          "number of stars from 0 to 5");
    EXPECT_EQ(answers[2], "ok " + saved);
    EXPECT_EQ(answers[3],
              R"(ok {"saved":false,"pending":0,"error":"the view is larger than 64 KiB"})");
    // The marks are those of the first save. The refused call held a valid entry for the same
    // file, with star and 2 stars, so an entry stored before the bad one was found would show
    // here. The oversized view has not replaced the earlier one either.
    EXPECT_EQ(answers[4], "ok {\"folder\":\"" + shoot +
                              R"(","saved":[{"fileName":"a.nef","decision":"keep","rotation":0,)"
                              R"("stars":3,"label":"red"}],"notice":null,"status":)" +
                              saved + R"(,"view":"{\"show\":\"keeps\"}"})");
  }
  std::filesystem::remove_all(root);
}

TEST(Dispatcher, ReadsCaptureTimesOnTheMetadataThreadAndKeepsThemForTheNextCall) {
  const std::filesystem::path root =
      std::filesystem::temp_directory_path() /
      ("velmora_capture_" +
       std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
  std::filesystem::create_directories(root / "shoot");
  const std::filesystem::path nef = root / "shoot/a.NEF";
  // Works on a copy, under a name of its own, in the folder that is removed at the end.
  std::filesystem::copy_file(
      std::filesystem::path(VELMORA_FIXTURES_DIR) / "preview-only/Nikon_D7100_NEF.NEF", nef);
  {
    QueueHost host;
    CommandContext context{"1.0.0", (root / "state/velmora/sessions.sqlite3").string()};
    PreviewQueue previews(host);
    Dispatcher dispatcher(host, context, previews.scheduler);
    const std::string shoot = (root / "shoot").string();
    // Two files: the copied photo and one that does not exist. The missing one must not fail the
    // call; its times come back as null.
    const std::string files = R"([{"path": ")" + nef.string() +
                              R"(", "size": 3477280, "modifiedNs": "1700000000000000009"},)" +
                              R"({"path": ")" + shoot +
                              R"(/gone.NEF", "size": 1, "modifiedNs": "1"}])";
    std::vector<std::string> answers;
    const auto record = [&answers](Reply reply) {
      answers.push_back((reply.resolved ? "ok " : "rejected ") + reply.text);
    };
    const json with_folder =
        json::parse(R"({"folderPath": ")" + shoot + R"(", "files": )" + files + "}");
    // The same request twice, then once without a folder. The replies are checked in this order,
    // so the second call must not start before the first has stored what it read.
    dispatcher.dispatch("read_capture_times", with_folder, record);
    dispatcher.dispatch("read_capture_times", with_folder, record);
    dispatcher.dispatch("read_capture_times",
                        json::parse(R"({"folderPath": null, "files": )" + files + "}"), record);
    json too_many = json::parse(R"({"folderPath": null, "files": []})");
    // One file more than the limit of 1000. That the path is the same in each entry and does not
    // exist plays no part, as the count alone refuses the call.
    for (int i = 0; i < 1001; ++i) {
      too_many["files"].push_back(
          json{{"path", shoot + "/x.NEF"}, {"size", 1}, {"modifiedNs", "1"}});
    }
    dispatcher.dispatch("read_capture_times", too_many, record);
    // Nothing is answered on the calling thread.
    EXPECT_TRUE(answers.empty());
    ASSERT_TRUE(run_until(host, [&answers] { return answers.size() == 4; }));
    // captureMs is the text read as UTC: 1378166400 seconds is midnight of that day and 35116 more
    // make 09:45:16. The last 400 milliseconds are a fraction that the text leaves out.
    const std::string times = R"({"times":[{"path":")" + nef.string() +
                              R"(","captureMs":1378201516400,"captureText":"2013:09:03 09:45:16"},)"
                              R"({"path":")" +
                              shoot + R"(/gone.NEF","captureMs":null,"captureText":null}],)";
    EXPECT_EQ(answers[0], "ok " + times + R"("read":2,"cached":0})");
    // The photo now comes from the cache, while the missing file is looked for again, since a
    // failure is not kept.
    EXPECT_EQ(answers[1], "ok " + times + R"("read":1,"cached":1})");
    // Without a folder the cache is left aside: both files are read again, although the photo's
    // time is already stored.
    EXPECT_EQ(answers[2], "ok " + times + R"("read":2,"cached":0})");
    EXPECT_EQ(answers[3], "rejected invalid args `files` for command `read_capture_times`: more "
                          "than 1000 files");
  }
  std::filesystem::remove_all(root);
}
