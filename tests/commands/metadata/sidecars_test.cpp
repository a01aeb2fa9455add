/*
 * Checks how the app's decisions, stars and colour labels are written to XMP sidecars and how
 * another tool's values are given back. The tests write sidecars by hand, let the app write over
 * them with a session store as its memory of what was there before, and read the files back with
 * Exiv2 or with exiftool, an independent reader. Undo, restoring and bringing up to date depend on
 * that memory, so the order of the steps in a test matters. Tests that need exiftool skip
 * themselves when it is not installed.
 */
#include "../../test_folder.hpp"
#include "commands/metadata/sidecars.hpp"
#include "platform/exiv2_metadata.hpp"
#include "platform/process_runner.hpp"

#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using json = nlohmann::json;
namespace fs = std::filesystem;

// A sidecar as darktable writes one, with keywords, a colour label and a namespace no library
// knows: everything but xmp:Rating has to come through the app's writes unchanged.
const char *const kForeignSidecar = R"(<?xml version="1.0" encoding="UTF-8"?>
<x:xmpmeta xmlns:x="adobe:ns:meta/" x:xmptk="XMP Core 4.4.0-Exiv2">
 <rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">
  <rdf:Description rdf:about=""
    xmlns:xmp="http://ns.adobe.com/xap/1.0/"
    xmlns:darktable="http://darktable.sf.net/"
    xmlns:dc="http://purl.org/dc/elements/1.1/"
    xmlns:acme="http://example.com/acme/1.0/"
    xmp:Rating="3"
    xmp:Label="Green"
    darktable:xmp_version="5"
    darktable:history_end="2"
    acme:Project="Harbour shoot">
   <darktable:history>
    <rdf:Seq>
     <rdf:li darktable:operation="exposure" darktable:enabled="1" darktable:modversion="6"
       darktable:params="0000000000000000" darktable:multi_name="" darktable:multi_priority="0"/>
     <rdf:li darktable:operation="colorin" darktable:enabled="1" darktable:modversion="7"
       darktable:params="gz48eJxjZGBgYAAAAA" darktable:multi_name="" darktable:multi_priority="0"/>
    </rdf:Seq>
   </darktable:history>
   <dc:subject>
    <rdf:Bag>
     <rdf:li>harbour</rdf:li>
     <rdf:li>boats</rdf:li>
    </rdf:Bag>
   </dc:subject>
   <acme:Notes>
    <rdf:Alt><rdf:li xml:lang="x-default">keep for print</rdf:li></rdf:Alt>
   </acme:Notes>
  </rdf:Description>
 </rdf:RDF>
</x:xmpmeta>
)";

// The smallest sidecar with a rating. RATING is a placeholder that rated_sidecar fills in.
const char *const kRatedSidecar = R"(<x:xmpmeta xmlns:x="adobe:ns:meta/">
 <rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">
  <rdf:Description rdf:about="" xmlns:xmp="http://ns.adobe.com/xap/1.0/" xmp:Rating="RATING"/>
 </rdf:RDF>
</x:xmpmeta>
)";

// The search is case-sensitive, so it passes over xmp:Rating and finds the placeholder; 6 is the
// placeholder's length. The text is copied first, leaving the template as it is.
std::string rated_sidecar(const std::string &rating) {
  std::string text = kRatedSidecar;
  return text.replace(text.find("RATING"), 6, rating);
}

// Every test gets a fresh folder and a fresh store, so no sidecar has a remembered rating at its
// start.
class Sidecars : public ::testing::Test {
protected:
  void SetUp() override {
    // The sidecars are read and written through the metadata library, which has to be initialised
    // before the first of these calls.
    initialize_metadata_library();
    auto opened = SessionStore::open(folder_ / "sessions.sqlite3", 1000);
    ASSERT_TRUE(std::holds_alternative<SessionStore>(opened));
    store_.emplace(std::move(std::get<SessionStore>(opened)));
    fs::create_directory(shoot());
  }

  std::string shoot() const { return folder_ / "shoot"; }
  std::string in_shoot(const std::string &name) const { return shoot() + "/" + name; }
  // The memory points at the store inside this fixture, so it must not outlive the test. The other
  // thing it can hold is a text saying why there is no store.
  SidecarMemory memory() { return &*store_; }

  // Takes a photo name relative to the shoot. An empty decision stands for undo, which gives the
  // sidecar its earlier rating back.
  SidecarWriteResult decide(const std::string &photo, std::optional<std::string> decision,
                            SidecarNaming naming = SidecarNaming::without_extension) {
    return write_decision_to_sidecars(in_shoot(photo), decision, naming, memory());
  }

  TestFolder folder_;
  std::optional<SessionStore> store_;
};

// Every XMP property of the file as exiftool reads it, structures kept whole.
json xmp_of(const std::string &path) {
  // The -G1 option puts the group before each name, which is why the tests look up keys such as
  // "XMP-xmp:Rating". SourceFile is not an XMP property and is dropped, so two results can be
  // compared as a whole.
  ProcessOutcome outcome = run_process({"exiftool", "-json", "-struct", "-G1", "-XMP:all", path});
  if (!outcome.succeeded()) {
    throw std::runtime_error("exiftool failed: " + outcome.stderr_data);
  }
  json tags = json::parse(outcome.stdout_data).at(0);
  tags.erase("SourceFile");
  return tags;
}

bool have_exiftool() {
  return run_process({"exiftool", "-ver"}).succeeded();
}

// A file that cannot be parsed throws with its whole content, so it cannot pass for a sidecar
// without a rating.
std::optional<std::string> rating_read_by_exiv2(const std::string &path) {
  auto verdict = read_xmp_verdict(path);
  if (auto *reason = std::get_if<std::string>(&verdict)) {
    throw std::runtime_error(*reason + " in " + path + ":\n" + read_file(path));
  }
  return std::get<XmpVerdict>(verdict).rating;
}

struct stat stat_of(const std::string &path) {
  // Zeroed first, so a failed call gives zeros in place of random values.
  struct stat info {};
  ::stat(path.c_str(), &info);
  return info;
}

} // namespace

// Follows one sidecar through keep, delete and undo, and compares all of its XMP properties after
// each step, not just the rating.
TEST_F(Sidecars, KeepDeleteUndoKeepsEverythingAnotherToolWrote) {
  if (!have_exiftool()) {
    GTEST_SKIP() << "exiftool is not installed (libimage-exiftool-perl)";
  }
  write_file(in_shoot("IMG_0001.CR2"), "raw");
  const std::string sidecar = in_shoot("IMG_0001.xmp");
  write_file(sidecar, kForeignSidecar);
  ::chmod(sidecar.c_str(), 0640);
  const json before = xmp_of(sidecar);
  // Makes sure exiftool sees the foreign properties at all. If it did not, the comparisons of
  // before and after below would hold even if they had been lost.
  ASSERT_EQ(before["XMP-darktable:History"].size(), 2U) << before.dump(1);
  ASSERT_EQ(before["XMP-dc:Subject"], json({"harbour", "boats"}));
  ASSERT_EQ(before["XMP-acme:Project"], "Harbour shoot") << before.dump(1);

  // Keep leaves a rating of 1 to 5 as it is.
  auto kept = decide("IMG_0001.CR2", "keep");
  EXPECT_EQ(kept.notice, std::nullopt);
  // The sidecar has a 3, and a keep leaves it: the file reads exactly as before.
  EXPECT_EQ(xmp_of(sidecar), before);

  auto deleted = decide("IMG_0001.CR2", "delete");
  EXPECT_EQ(deleted.notice, std::nullopt);
  EXPECT_EQ(deleted.sidecars, std::vector{sidecar});
  // Starts from the full earlier state and changes one value, so a property lost or added by the
  // write fails the comparison.
  json expected = before;
  expected["XMP-xmp:Rating"] = -1;
  EXPECT_EQ(xmp_of(sidecar), expected);
  // The mask drops the file type and leaves the permission bits. The update goes through a
  // temporary file, whose own permissions must not replace 0640.
  EXPECT_EQ(stat_of(sidecar).st_mode & 07777, 0640U) << "the old file's permissions are kept";

  // Undo: no decision gives the sidecar its own rating back.
  auto undone = decide("IMG_0001.CR2", std::nullopt);
  EXPECT_EQ(undone.notice, std::nullopt);
  EXPECT_EQ(xmp_of(sidecar), before);
  EXPECT_EQ(stat_of(sidecar).st_mode & 07777, 0640U);
  // Nothing of the temporary file is left beside it.
  std::vector<std::string> names;
  for (const auto &entry : fs::directory_iterator(shoot())) {
    names.push_back(entry.path().filename().string());
  }
  // The order in which a folder is iterated is not defined, so the names are sorted before they
  // are compared.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"IMG_0001.CR2", "IMG_0001.xmp"}));
}

struct MappingCase {
  std::optional<std::string> original; // the sidecar's rating before; none: no rating at all
  std::optional<std::string> decision;
  std::optional<std::string> written;
};

// On a keep, an earlier rating counts only from 1 to 5. Nothing, "0", "-1" and "7" all become "1",
// while "3.0" is in range and is kept as the text it was, not rewritten as "3". With no decision
// the original comes back unchanged.
TEST(SidecarRating, FollowsTheDecisionAndKeepsAnEarlierRatingOnKeep) {
  const MappingCase cases[] = {
      {std::nullopt, "delete", "-1"},
      {"4", "delete", "-1"},
      {std::nullopt, "star", "5"},
      {"2", "star", "5"},
      {std::nullopt, "keep", "1"},
      {"0", "keep", "1"},
      {"-1", "keep", "1"},
      {"4", "keep", "4"},
      {"5", "keep", "5"},
      {"3.0", "keep", "3.0"},
      {"7", "keep", "1"},
      {"2", std::nullopt, "2"},
      {std::nullopt, std::nullopt, std::nullopt},
  };
  for (const MappingCase &c : cases) {
    EXPECT_EQ(rating_for(c.decision, c.original), c.written)
        << c.original.value_or("none") << " " << c.decision.value_or("none");
  }
}

// The naming setting matters only when no sidecar exists. One that is there is updated under
// whatever of the two names it has, and if both are there both are updated.
TEST_F(Sidecars, UpdatesTheSidecarsThatExistOrCreatesTheNamedOne) {
  struct Case {
    std::vector<std::string> existing;
    SidecarNaming naming;
    std::vector<std::string> written;
  };
  const Case cases[] = {
      {{}, SidecarNaming::without_extension, {"IMG_0001.xmp"}},
      {{}, SidecarNaming::with_extension, {"IMG_0001.CR2.xmp"}},
      {{"IMG_0001.CR2.xmp"}, SidecarNaming::without_extension, {"IMG_0001.CR2.xmp"}},
      {{"IMG_0001.xmp"}, SidecarNaming::with_extension, {"IMG_0001.xmp"}},
      {{"IMG_0001.xmp", "IMG_0001.CR2.xmp"},
       SidecarNaming::without_extension,
       {"IMG_0001.CR2.xmp", "IMG_0001.xmp"}},
  };
  int round = 0;
  for (const Case &c : cases) {
    // A folder of its own per case, so that the first change of each sidecar is recorded anew.
    const std::string sub = "case" + std::to_string(++round);
    fs::create_directory(in_shoot(sub));
    write_file(in_shoot(sub + "/IMG_0001.CR2"), "raw");
    for (const std::string &name : c.existing) {
      // Existing sidecars start with a 2, which the undo at the end has to bring back.
      write_file(in_shoot(sub + "/" + name), rated_sidecar("2"));
    }
    auto result = decide(sub + "/IMG_0001.CR2", "star", c.naming);
    EXPECT_EQ(result.notice, std::nullopt) << sub;
    std::vector<std::string> expected;
    for (const std::string &name : c.written) {
      expected.push_back(in_shoot(sub + "/" + name));
      EXPECT_EQ(rating_read_by_exiv2(in_shoot(sub + "/" + name)), "5") << sub << " " << name;
    }
    // The list is compared in order, so with two sidecars the one with the photo's full name comes
    // first.
    EXPECT_EQ(result.sidecars, expected) << sub;
    std::size_t files = 0;
    for ([[maybe_unused]] const auto &entry : fs::directory_iterator(in_shoot(sub))) {
      ++files;
    }
    // The photo itself plus its sidecars: 1 + max(0, 1) = 2 where one is created, 1 + max(2, 2) =
    // 3 where both existed. A stray extra sidecar would raise the count.
    EXPECT_EQ(files, 1 + std::max(c.existing.size(), c.written.size())) << sub;

    // Undo gives each its own rating back: "2" where it existed, none where it was created.
    EXPECT_EQ(decide(sub + "/IMG_0001.CR2", std::nullopt).notice, std::nullopt);
    for (const std::string &name : c.written) {
      const bool existed =
          std::find(c.existing.begin(), c.existing.end(), name) != c.existing.end();
      // A sidecar the app created is read again here after undo, so undo takes the rating out and
      // leaves the file in place.
      EXPECT_EQ(rating_read_by_exiv2(in_shoot(sub + "/" + name)),
                existed ? std::optional<std::string>("2") : std::nullopt)
          << sub << " " << name;
    }
  }
}

// The memory holds the rating from before the app's first change and is not overwritten by the
// app's own later values. The sidecar goes 4, -1, 5 and then back to 4.
TEST_F(Sidecars, TheRatingBeforeTheFirstChangeIsWhatUndoAndRestoreGiveBack) {
  write_file(in_shoot("a.nef"), "raw");
  write_file(in_shoot("a.xmp"), rated_sidecar("4"));
  decide("a.nef", "delete");
  decide("a.nef", "star");
  decide("a.nef", "keep"); // the 5 written before is the app's own: keep goes back to the 4
  EXPECT_EQ(rating_read_by_exiv2(in_shoot("a.xmp")), "4");
  decide("a.nef", "delete");
  EXPECT_EQ(rating_read_by_exiv2(in_shoot("a.xmp")), "-1");

  // "Start fresh" gives back every changed sidecar; one never changed stays as it is.
  write_file(in_shoot("b.nef"), "raw");
  write_file(in_shoot("b.xmp"), rated_sidecar("-1"));
  // Compared byte for byte later: b's -1 looks like one of the app's rejections, but the app has
  // no record of writing it and must leave it.
  const auto b_before = read_file(in_shoot("b.xmp"));
  auto restored = restore_sidecar_ratings({in_shoot("a.nef"), in_shoot("b.nef")}, memory());
  ASSERT_EQ(restored.size(), 2U);
  // A result lists the sidecars that were changed, so a's is named and b's list is empty.
  EXPECT_EQ(restored[0].sidecars, std::vector{in_shoot("a.xmp")});
  EXPECT_EQ(restored[0].notice, std::nullopt);
  EXPECT_TRUE(restored[1].sidecars.empty());
  EXPECT_EQ(rating_read_by_exiv2(in_shoot("a.xmp")), "4");
  EXPECT_EQ(read_file(in_shoot("b.xmp")), b_before);

  // Hints tell what other tools said: b rejected elsewhere; a's own rating, not the app's.
  decide("a.nef", "delete");
  auto hints =
      read_sidecar_hints({in_shoot("a.nef"), in_shoot("b.nef"), in_shoot("c.nef")}, memory());
  // The file of a holds the app's -1, yet its hint is the remembered 4. The photo c has no sidecar
  // and gives no entry.
  EXPECT_EQ(to_json(hints).dump(),
            nlohmann::ordered_json::array(
                {{{"file", in_shoot("a.nef")}, {"rating", "4"}, {"label", nullptr}},
                 {{"file", in_shoot("b.nef")}, {"rating", "-1"}, {"label", nullptr}}})
                .dump());
}

// A sidecar that cannot be parsed is refused and not replaced, since writing a new one would
// destroy what could still be repaired by hand.
TEST_F(Sidecars, ACorruptSidecarIsLeftExactlyAsItWasWithANotice) {
  write_file(in_shoot("IMG_0001.CR2"), "raw");
  const std::string sidecar = in_shoot("IMG_0001.xmp");
  // The first 700 characters end inside the document, so the elements opened there are not closed.
  const std::string corrupt = std::string(kForeignSidecar).substr(0, 700);
  write_file(sidecar, corrupt);
  // An old time makes any write visible, even one that put the same bytes back.
  const timespec old_times[2] = {{1'600'000'000, 0}, {1'600'000'000, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, sidecar.c_str(), old_times, 0), 0);

  auto result = decide("IMG_0001.CR2", "delete");
  ASSERT_TRUE(result.notice.has_value());
  // Finding the text at position 0 means the notice starts with it. What follows is left open.
  EXPECT_EQ(result.notice->rfind("Could not update IMG_0001.xmp: not valid XMP", 0), 0U)
      << *result.notice;
  EXPECT_TRUE(result.sidecars.empty());
  // Undo: the app never changed it, so there is nothing to give back.
  auto undone = decide("IMG_0001.CR2", std::nullopt);
  EXPECT_EQ(undone.notice, std::nullopt);
  EXPECT_TRUE(undone.sidecars.empty());
  EXPECT_EQ(read_file(sidecar), corrupt);

  // One the app wrote that went corrupt since: undo says so and leaves it.
  write_file(in_shoot("IMG_0002.CR2"), "raw");
  // The app creates this sidecar and records it. That is why its undo, unlike the one above, has
  // something to give back and must report that it cannot.
  decide("IMG_0002.CR2", "delete");
  write_file(in_shoot("IMG_0002.xmp"), corrupt);
  auto given_back = decide("IMG_0002.CR2", std::nullopt);
  ASSERT_TRUE(given_back.notice.has_value());
  EXPECT_EQ(given_back.notice->rfind("Could not update IMG_0002.xmp: not valid XMP", 0), 0U)
      << *given_back.notice;
  EXPECT_EQ(read_file(in_shoot("IMG_0002.xmp")), corrupt);
  // The time set at the start is still there after the failed decision and the undo.
  EXPECT_EQ(stat_of(sidecar).st_mtim.tv_sec, 1'600'000'000);
  EXPECT_EQ(stat_of(sidecar).st_mtim.tv_nsec, 0);
  // A hint is only a hint: an unreadable sidecar gives none.
  EXPECT_TRUE(read_sidecar_hints({in_shoot("IMG_0001.CR2")}, memory()).empty());
}

// A folder nobody may write in: as root, a read-only bind mount of it (permissions do not stop
// root); otherwise its write permission taken away.
class ReadOnlyFolder {
public:
  // For root, the folder is first bound onto itself and then remounted read-only, because the
  // first mount does not apply the read-only flag to a bind. active_ is true only if all the steps
  // needed worked, and the test skips itself otherwise.
  explicit ReadOnlyFolder(std::string path) : path_(std::move(path)) {
    if (::geteuid() != 0) {
      active_ = ::chmod(path_.c_str(), 0555) == 0;
      return;
    }
    mounted_ = run_process({"mount", "--bind", path_, path_}).succeeded();
    active_ = mounted_ && run_process({"mount", "-o", "remount,bind,ro", path_}).succeeded();
  }
  // A copy would unmount or change the permissions a second time when it is destroyed.
  ReadOnlyFolder(const ReadOnlyFolder &) = delete;
  ReadOnlyFolder &operator=(const ReadOnlyFolder &) = delete;
  // Goes by mounted_ and not active_, so a bind whose remount failed is still taken away. In a
  // test this runs before the fixture is destroyed, so the folder is writable again when it has to
  // be removed.
  ~ReadOnlyFolder() {
    if (mounted_) {
      run_process({"umount", path_});
    } else {
      ::chmod(path_.c_str(), 0755);
    }
  }
  bool active() const { return active_; }

private:
  std::string path_;
  bool mounted_ = false;
  bool active_ = false;
};

// Covers both ways of writing: creating a sidecar for the first photo and updating the existing
// one of the second.
TEST_F(Sidecars, AReadOnlyFolderGivesTheNoticeAndChangesNothing) {
  write_file(in_shoot("IMG_0001.CR2"), "raw");
  write_file(in_shoot("IMG_0002.CR2"), "raw");
  write_file(in_shoot("IMG_0002.CR2.xmp"), rated_sidecar("3"));
  const std::string before = read_file(in_shoot("IMG_0002.CR2.xmp"));
  // Made after the files are in place, since nothing can be written to the folder from here on.
  ReadOnlyFolder read_only(shoot());
  if (!read_only.active()) {
    GTEST_SKIP() << "cannot make a read-only folder here";
  }
  auto created = decide("IMG_0001.CR2", "delete");
  ASSERT_TRUE(created.notice.has_value());
  // The error depends on how the folder was closed: a read-only mount gives error 30, missing
  // write permission gives error 13.
  EXPECT_EQ(*created.notice,
            "Could not update IMG_0001.xmp: " +
                std::string(::geteuid() == 0 ? "Read-only file system (os error 30)"
                                             : "Permission denied (os error 13)"));
  EXPECT_FALSE(exists_no_follow(in_shoot("IMG_0001.xmp")));

  auto updated = decide("IMG_0002.CR2", "delete");
  ASSERT_TRUE(updated.notice.has_value());
  EXPECT_EQ(updated.notice->rfind("Could not update IMG_0002.CR2.xmp: ", 0), 0U);
  // The bytes are unchanged, so a failed update does not leave a half-written sidecar.
  EXPECT_EQ(read_file(in_shoot("IMG_0002.CR2.xmp")), before);
}

// Without the memory the rating from before could not be recorded and undo could not give it back,
// so the app writes nothing and passes on the reason it was handed.
TEST_F(Sidecars, WithoutTheSavedSessionsNothingIsWritten) {
  write_file(in_shoot("a.nef"), "raw");
  auto result =
      write_decision_to_sidecars(in_shoot("a.nef"), "keep", SidecarNaming::without_extension,
                                 std::string("the saved sessions cannot be opened"));
  EXPECT_EQ(result.notice, "Could not update a.xmp: the saved sessions cannot be opened");
  EXPECT_FALSE(exists_no_follow(in_shoot("a.xmp")));
}

namespace {

// The sidecar's xmp:Rating as exiftool reads it ("-1", "3"); none without the property or file.
std::optional<std::string> rating_read_by_exiftool(const std::string &path) {
  // Checked first because exiftool fails on a missing file and xmp_of would then throw.
  if (!exists_no_follow(path)) {
    return std::nullopt;
  }
  const json tags = xmp_of(path);
  const auto found = tags.find("XMP-xmp:Rating");
  if (found == tags.end()) {
    return std::nullopt;
  }
  // exiftool prints a plain number for most ratings, which dump turns into text: -1 becomes "-1".
  // A string is taken as it is, since dumping it would add quotes.
  return found->is_string() ? found->get<std::string>() : found->dump();
}

// One step of a photographer (or another tool) on one photo, and the rating after it.
struct RatingStep {
  // decide goes through the app, other_tool replaces the sidecar directly, and start_fresh
  // restores it and does not use value.
  enum Kind { decide, other_tool, start_fresh } kind;
  std::optional<std::string> value; // the decision, or the rating the other tool sets
  std::optional<std::string> after;
};

// The steps build on one another: each starts from the sidecar and the memory the one before has
// left.
struct RatingStory {
  const char *name;
  std::optional<std::string> first; // the sidecar's rating before; none: no sidecar at all
  std::vector<RatingStep> steps;
};

} // namespace

// A rating in the file that differs from what the app last wrote counts as another tool's and
// becomes the new value to give back. In the third story the app writes 1, the tool 3, a keep
// leaves the 3, a delete writes -1, and undo returns to 3 and not to the empty start.
TEST_F(Sidecars, AKeepRespectsWhatAnotherToolSetAndGivingBackLeavesItsChange) {
  if (!have_exiftool()) {
    GTEST_SKIP() << "exiftool is not installed (libimage-exiftool-perl)";
  }
  using S = RatingStep;
  const std::optional<std::string> none;
  const RatingStory stories[] = {
      {"undo, another tool's 3, keep again",
       none,
       {{S::decide, "keep", "1"},
        {S::decide, none, none},
        {S::other_tool, "3", "3"},
        {S::decide, "keep", "3"},
        {S::decide, none, "3"}}},
      {"another tool's 3 after the keep survives undo",
       none,
       {{S::decide, "keep", "1"}, {S::other_tool, "3", "3"}, {S::decide, none, "3"}}},
      {"another tool's 3, kept, then undone, stays 3",
       none,
       {{S::decide, "keep", "1"},
        {S::other_tool, "3", "3"},
        {S::decide, "keep", "3"},
        {S::decide, "delete", "-1"},
        {S::decide, none, "3"}}},
      {"keep after a favourite goes back to the rating from before",
       "2",
       {{S::decide, "star", "5"},
        {S::decide, "keep", "2"},
        {S::decide, "delete", "-1"},
        {S::decide, none, "2"}}},
      {"a rating of 0 from another tool is no rating for a keep",
       none,
       {{S::decide, "keep", "1"},
        {S::other_tool, "0", "0"},
        {S::decide, "keep", "1"},
        {S::decide, none, "0"}}},
      {"start fresh gives back what the app wrote",
       "4",
       {{S::decide, "delete", "-1"}, {S::start_fresh, none, "4"}}},
      {"start fresh leaves what another tool changed since",
       none,
       {{S::decide, "delete", "-1"}, {S::other_tool, "4", "4"}, {S::start_fresh, none, "4"}}},
  };
  int round = 0;
  for (const RatingStory &story : stories) {
    // A folder per story keeps the memory of one from reaching the next, since all of them use the
    // same photo name.
    const std::string sub = "story" + std::to_string(++round);
    fs::create_directory(in_shoot(sub));
    const std::string photo = in_shoot(sub + "/IMG_0001.NEF");
    const std::string sidecar = in_shoot(sub + "/IMG_0001.xmp");
    write_file(photo, "raw");
    if (story.first) {
      write_file(sidecar, rated_sidecar(*story.first));
    }
    int number = 0;
    for (const RatingStep &step : story.steps) {
      ++number;
      if (step.kind == RatingStep::other_tool) {
        // Overwrites the whole file without telling the app, which can notice the change only from
        // the sidecar's content.
        write_file(sidecar, rated_sidecar(*step.value));
      } else if (step.kind == RatingStep::start_fresh) {
        auto results = restore_sidecar_ratings({photo}, memory());
        ASSERT_EQ(results.size(), 1U);
        EXPECT_EQ(results[0].notice, std::nullopt) << story.name;
      } else {
        EXPECT_EQ(write_decision_to_sidecars(photo, step.value, SidecarNaming::without_extension,
                                             memory())
                      .notice,
                  std::nullopt)
            << story.name << ", step " << number;
      }
      // Read after every step, so a failure names the step that went wrong and not just the end of
      // the story.
      EXPECT_EQ(rating_read_by_exiftool(sidecar), step.after) << story.name << ", step " << number;
    }
  }
}

// A short name such as IMG_9.xmp could belong to any photo with that stem. When another photo
// shares the stem, the app uses the full name, IMG_9.jpg.xmp, even though the setting asks for the
// short one.
TEST_F(Sidecars, PhotosSharingAStemEachGetASidecarOfTheirOwn) {
  struct Case {
    std::vector<std::string> files; // the folder; the first one is the photo decided
    // Passing the companion marks the two files as one photo. With a third file of the same stem,
    // the short name is shared again and the full name is used in spite of the pair.
    std::optional<std::string> companion;
    SidecarNaming naming;
    std::vector<std::string> written;
  };
  const auto short_name = SidecarNaming::without_extension;
  const Case cases[] = {
      {{"IMG_9.jpg", "IMG_9.png"}, std::nullopt, short_name, {"IMG_9.jpg.xmp"}},
      {{"DSC_1.NEF", "DSC_1.tif"}, std::nullopt, short_name, {"DSC_1.NEF.xmp"}},
      // A pair shares its sidecar; the same files with pairing off do not.
      {{"DSC_1.NEF", "DSC_1.JPG"}, "DSC_1.JPG", short_name, {"DSC_1.xmp"}},
      {{"DSC_1.NEF", "DSC_1.JPG"}, std::nullopt, short_name, {"DSC_1.NEF.xmp"}},
      {{"DSC_1.NEF", "DSC_1.JPG", "DSC_1.tif"}, "DSC_1.JPG", short_name, {"DSC_1.NEF.xmp"}},
      // A short-named sidecar already there is not taken when the stem is shared.
      {{"IMG_9.jpg", "IMG_9.png", "IMG_9.xmp"}, std::nullopt, short_name, {"IMG_9.jpg.xmp"}},
      // Sidecars, and names that differ in case, share nothing.
      {{"IMG_9.jpg", "IMG_9.xmp", "IMG_9.png.xmp"}, std::nullopt, short_name, {"IMG_9.xmp"}},
      {{"IMG_9.jpg", "img_9.png"}, std::nullopt, short_name, {"IMG_9.xmp"}},
      {{"IMG_9.jpg"}, std::nullopt, SidecarNaming::with_extension, {"IMG_9.jpg.xmp"}},
  };
  int round = 0;
  for (const Case &c : cases) {
    const std::string sub = "stem" + std::to_string(++round);
    fs::create_directory(in_shoot(sub));
    for (const std::string &name : c.files) {
      // Sidecars in the list get a rating of 2, so one that was not meant for this photo can be
      // checked for being untouched.
      write_file(in_shoot(sub + "/" + name),
                 name.ends_with(".xmp") ? rated_sidecar("2") : std::string("photo"));
    }
    std::optional<std::string> companion;
    if (c.companion) {
      companion = in_shoot(sub + "/" + *c.companion);
    }
    auto result = write_decision_to_sidecars(in_shoot(sub + "/" + c.files.front()), "delete",
                                             c.naming, memory(), companion);
    EXPECT_EQ(result.notice, std::nullopt) << sub;
    std::vector<std::string> expected;
    for (const std::string &name : c.written) {
      expected.push_back(in_shoot(sub + "/" + name));
    }
    EXPECT_EQ(result.sidecars, expected) << sub;
    for (const std::string &name : c.files) {
      if (name.ends_with(".xmp") &&
          std::find(c.written.begin(), c.written.end(), name) == c.written.end()) {
        // A sidecar the result does not name still has its 2 and not the -1 of the rejection.
        EXPECT_EQ(rating_read_by_exiv2(in_shoot(sub + "/" + name)), "2")
            << sub << ": " << name << " is not this photo's";
      }
    }
  }

  // The fault itself: a favourite and a rejection of the same stem keep their own ratings.
  fs::create_directory(in_shoot("both"));
  write_file(in_shoot("both/IMG_9.jpg"), "jpeg");
  write_file(in_shoot("both/IMG_9.png"), "png");
  write_decision_to_sidecars(in_shoot("both/IMG_9.jpg"), "star", SidecarNaming::without_extension,
                             memory());
  write_decision_to_sidecars(in_shoot("both/IMG_9.png"), "delete", SidecarNaming::without_extension,
                             memory());
  // With a shared IMG_9.xmp, the second decision would have replaced the 5 with its -1.
  EXPECT_EQ(rating_read_by_exiv2(in_shoot("both/IMG_9.jpg.xmp")), "5");
  EXPECT_EQ(rating_read_by_exiv2(in_shoot("both/IMG_9.png.xmp")), "-1");
  EXPECT_FALSE(exists_no_follow(in_shoot("both/IMG_9.xmp")));
}

// Relative paths, an empty one and one with a NUL inside are refused by the write, restore and
// hint calls alike.
TEST_F(Sidecars, RelativePathsAreRefusedAndNothingIsWritten) {
  // The working folder is the shoot: a relative path taken would write there.
  const fs::path before = fs::current_path();
  // The working folder belongs to the whole process, so it is put back before the final checks.
  fs::current_path(shoot());
  write_file(in_shoot("a.nef"), "raw");
  write_file(in_shoot("a.xmp"), rated_sidecar("2"));
  // The last path is absolute but has a NUL and more text after it. C functions would stop at the
  // NUL and act on a.nef, a file that exists.
  for (const std::string &path :
       {std::string("a.nef"), std::string("./a.nef"), std::string("shoot/a.nef"), std::string(),
        in_shoot("a.nef") + std::string(1, '\0') + "x"}) {
    auto written =
        write_decision_to_sidecars(path, "delete", SidecarNaming::without_extension, memory());
    ASSERT_TRUE(written.notice.has_value()) << path;
    EXPECT_TRUE(written.notice->ends_with(": Path must be absolute")) << *written.notice;
    EXPECT_TRUE(written.sidecars.empty());
    auto restored = restore_sidecar_ratings({path}, memory());
    ASSERT_EQ(restored.size(), 1U);
    EXPECT_TRUE(restored[0].notice.has_value()) << path;
    // Hints carry no notice, so a refused path simply gives no entry.
    EXPECT_TRUE(read_sidecar_hints({path}, memory()).empty()) << path;
  }
  // The lower-level writer makes the same check itself and does not rely on its callers.
  EXPECT_EQ(write_xmp_rating("a.xmp", "-1"), std::optional<std::string>("Path must be absolute"));
  fs::current_path(before);
  EXPECT_EQ(rating_read_by_exiv2(in_shoot("a.xmp")), "2");
  EXPECT_FALSE(exists_no_follow(in_shoot("a.nef.xmp")));
}

// On reopening, the saved decisions are compared with the sidecars the app has written before.
// Those that differ are written, those that are right are left alone, and a sidecar the app has no
// record of is not touched.
TEST_F(Sidecars, AReopenedSessionBringsTheSidecarsTheAppWroteUpToDate) {
  for (const char *name : {"a.nef", "b.nef", "c.nef", "d.nef", "e.nef"}) {
    write_file(in_shoot(name), "raw");
  }
  write_file(in_shoot("d.xmp"), rated_sidecar("3"));
  // a: the keep went out, the favourite after it was cut off by a quit.
  decide("a.nef", "keep");
  // b: put back by hand to the rating it had before its rejection.
  decide("b.nef", "delete");
  write_file(in_shoot("b.xmp"), rated_sidecar("2"));
  // c: undone in the session, the giving back cut off: the sidecar still holds the app's -1.
  decide("c.nef", "delete");
  // d: decided while the setting was off, so the app never wrote its sidecar.
  // e: already right.
  decide("e.nef", "star");
  const std::string e_before = read_file(in_shoot("e.xmp"));
  const timespec old_times[2] = {{1'600'000'000, 0}, {1'600'000'000, 0}};
  // Set back in time so that a needless rewrite of a correct sidecar would show.
  ASSERT_EQ(::utimensat(AT_FDCWD, in_shoot("e.xmp").c_str(), old_times, 0), 0);

  auto results = bring_sidecars_up_to_date({{in_shoot("a.nef"), "star"},
                                            {in_shoot("b.nef"), "delete"},
                                            {in_shoot("c.nef"), std::nullopt},
                                            {in_shoot("d.nef"), "delete"},
                                            {in_shoot("e.nef"), "star"},
                                            {"e.nef", "keep"}},
                                           memory());
  // One result for each entry passed in, in the same order, including the one that is refused.
  ASSERT_EQ(results.size(), 6U);
  for (std::size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(results[i].notice, std::nullopt) << i;
  }
  EXPECT_EQ(rating_read_by_exiv2(in_shoot("a.xmp")), "5");
  EXPECT_EQ(rating_read_by_exiv2(in_shoot("b.xmp")), "-1");
  // c had no sidecar before its rejection, so giving back the earlier state means no rating at
  // all.
  EXPECT_EQ(rating_read_by_exiv2(in_shoot("c.xmp")), std::nullopt);
  // Saved as rejected, yet it keeps the other tool's 3 because the app never wrote to this
  // sidecar.
  EXPECT_EQ(rating_read_by_exiv2(in_shoot("d.xmp")), "3");
  EXPECT_EQ(read_file(in_shoot("e.xmp")), e_before);
  EXPECT_EQ(stat_of(in_shoot("e.xmp")).st_mtim.tv_sec, 1'600'000'000) << "written once only";
  // The relative path at the end fails alone and does not stop the entries before it.
  EXPECT_EQ(results[5].notice, "Could not update e.nef.xmp: Path must be absolute");

  // Once up to date, a second opening writes nothing.
  const timespec b_times[2] = {{1'600'000'000, 0}, {1'600'000'000, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, in_shoot("b.xmp").c_str(), b_times, 0), 0);
  bring_sidecars_up_to_date({{in_shoot("b.nef"), "delete"}}, memory());
  EXPECT_EQ(stat_of(in_shoot("b.xmp")).st_mtim.tv_sec, 1'600'000'000);
}

namespace {

// The sidecar's xmp:Label as exiftool reads it; none without the property or file.
std::optional<std::string> label_read_by_exiftool(const std::string &path) {
  // As with the rating, a missing file has to be caught before exiftool is run on it.
  if (!exists_no_follow(path)) {
    return std::nullopt;
  }
  const json tags = xmp_of(path);
  const auto found = tags.find("XMP-xmp:Label");
  if (found == tags.end()) {
    return std::nullopt;
  }
  return found->get<std::string>();
}

// A sidecar with a label and no rating; LABEL is the placeholder for labelled_sidecar.
const char *const kLabelledSidecar = R"(<x:xmpmeta xmlns:x="adobe:ns:meta/">
 <rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">
  <rdf:Description rdf:about="" xmlns:xmp="http://ns.adobe.com/xap/1.0/" xmp:Label="LABEL"/>
 </rdf:RDF>
</x:xmpmeta>
)";

// Case-sensitive like its counterpart for ratings, so xmp:Label is passed over and the 5 letters
// of the placeholder are replaced.
std::string labelled_sidecar(const std::string &label) {
  std::string text = kLabelledSidecar;
  return text.replace(text.find("LABEL"), 5, label);
}

// The defaults mean no stars and no label, so marks(std::nullopt) is a photo with nothing set,
// which is how the tests undo everything.
PhotoMarks marks(std::optional<std::string> decision, int stars = 0,
                 std::optional<std::string> label = std::nullopt) {
  return PhotoMarks{std::move(decision), stars, std::move(label)};
}

} // namespace

// Delete wins over any stars; then 1 to 5 stars give the rating, even over another tool's: "5"
// with a keep and 2 stars gives "2". With 0 stars the decision alone counts, as in the table
// without stars, and without a decision the other tool's rating stays.
TEST(SidecarRating, StarsComeBeforeFavouriteAndKeepButNotBeforeDelete) {
  struct Case {
    std::optional<std::string> others;
    std::optional<std::string> decision;
    int stars;
    std::optional<std::string> written;
  };
  const std::optional<std::string> none;
  const Case cases[] = {
      {none, "delete", 4, "-1"}, {"3", "delete", 5, "-1"}, {none, "keep", 3, "3"},
      {"5", "keep", 2, "2"},     {"4", "star", 1, "1"},    {none, "star", 0, "5"},
      {"4", "keep", 0, "4"},     {none, "keep", 0, "1"},   {none, none, 4, "4"},
      {"2", none, 0, "2"},       {none, none, 0, none},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(rating_for(c.decision, c.others, c.stars), c.written)
        << c.others.value_or("none") << " " << c.decision.value_or("none") << " " << c.stars;
  }
  // The app's lower-case names become capitalised XMP labels; no label and an unknown name both
  // give none.
  EXPECT_EQ(xmp_label_for("red"), "Red");
  EXPECT_EQ(xmp_label_for("yellow"), "Yellow");
  EXPECT_EQ(xmp_label_for("green"), "Green");
  EXPECT_EQ(xmp_label_for("blue"), "Blue");
  EXPECT_EQ(xmp_label_for(std::nullopt), std::nullopt);
  EXPECT_EQ(xmp_label_for("purple"), std::nullopt);
}

// The same order of precedence, now through real files, the memory and an independent reader.
// Every row is undone afterwards and must return to the rating it began with.
TEST_F(Sidecars, TheRatingTableOnRealSidecarsWithAndWithoutAnotherToolsRating) {
  if (!have_exiftool()) {
    GTEST_SKIP() << "exiftool is not installed (libimage-exiftool-perl)";
  }
  struct Case {
    std::optional<std::string> others; // the sidecar's rating before; none: no sidecar
    PhotoMarks marks;
    std::optional<std::string> rating; // as exiftool reads it after
  };
  const std::optional<std::string> none;
  const Case cases[] = {
      {none, marks("delete"), "-1"},
      {"3", marks("delete", 4), "-1"},
      {none, marks("keep", 3), "3"},
      {"4", marks("keep", 2), "2"},
      {"2", marks("star", 4), "4"},
      {none, marks("star"), "5"},
      {"2", marks("star"), "5"},
      {none, marks("keep"), "1"},
      {"4", marks("keep"), "4"},
      {"0", marks("keep"), "1"},
      {none, marks(none, 5), "5"},
      // No decision and no stars: the sidecar keeps what it had.
      {"3", marks(none, 0, "red"), "3"},
      {none, marks(none, 0, "red"), none},
  };
  int round = 0;
  for (const Case &c : cases) {
    const std::string sub = "table" + std::to_string(++round);
    fs::create_directory(in_shoot(sub));
    write_file(in_shoot(sub + "/IMG_1.NEF"), "raw");
    // Without an earlier rating there is no sidecar at all, so the app has to create it.
    if (c.others) {
      write_file(in_shoot(sub + "/IMG_1.xmp"), rated_sidecar(*c.others));
    }
    auto result = write_marks_to_sidecars(in_shoot(sub + "/IMG_1.NEF"), c.marks,
                                          SidecarNaming::without_extension, memory());
    EXPECT_EQ(result.notice, std::nullopt) << sub;
    // In the last row the sidecar is created for its label alone and must not gain a rating.
    EXPECT_EQ(rating_read_by_exiftool(in_shoot(sub + "/IMG_1.xmp")), c.rating) << sub;
    // Undo gives the rating from before back.
    write_marks_to_sidecars(in_shoot(sub + "/IMG_1.NEF"), marks(none),
                            SidecarNaming::without_extension, memory());
    EXPECT_EQ(rating_read_by_exiftool(in_shoot(sub + "/IMG_1.xmp")), c.others) << sub << " undone";
  }
}

namespace {

// One step on one photo: the app writes marks, another tool sets a label, or the session starts
// afresh; and the label exiftool reads after it.
struct LabelStep {
  // A write uses marks, another tool's step uses other_label, and start_fresh uses neither; the
  // fields not used are left empty in the table.
  enum Kind { write, other_tool, start_fresh } kind;
  PhotoMarks marks;
  std::optional<std::string> other_label;
  std::optional<std::string> after;
};

// Like RatingStory, a sequence on one sidecar in which the result of a step depends on those
// before it.
struct LabelStory {
  const char *name;
  std::optional<std::string> first; // the sidecar's label before; none: no sidecar at all
  std::vector<LabelStep> steps;
};

} // namespace

// A label is tracked apart from the rating, so ratings may change while Purple stays. After
// Purple, red and blue, clearing gives Purple back and not red: the app's own labels are not
// remembered as another tool's. If another tool has replaced the app's label, clearing leaves the
// new one alone.
TEST_F(Sidecars, LabelsAreSetChangedClearedAndAnotherToolsLabelIsGivenBack) {
  if (!have_exiftool()) {
    GTEST_SKIP() << "exiftool is not installed (libimage-exiftool-perl)";
  }
  using L = LabelStep;
  const std::optional<std::string> none;
  const LabelStory stories[] = {
      {"set, changed, cleared",
       none,
       {{L::write, marks("keep", 0, "red"), none, "Red"},
        {L::write, marks("keep", 0, "yellow"), none, "Yellow"},
        {L::write, marks("keep", 0, "green"), none, "Green"},
        {L::write, marks("keep", 0, "blue"), none, "Blue"},
        {L::write, marks("keep"), none, none}}},
      {"another tool's Purple stays until a label is set, and comes back when it is cleared",
       "Purple",
       {{L::write, marks("keep", 3), none, "Purple"},
        {L::write, marks("delete"), none, "Purple"},
        {L::write, marks("keep", 2, "red"), none, "Red"},
        {L::write, marks("keep", 2, "blue"), none, "Blue"},
        {L::write, marks("keep", 2), none, "Purple"},
        {L::write, marks("keep", 2), none, "Purple"}}},
      {"undo of everything gives Purple back",
       "Purple",
       {{L::write, marks(none, 0, "green"), none, "Green"},
        {L::write, marks(none), none, "Purple"}}},
      {"a label another tool set since is left when the app clears its own",
       "Green",
       {{L::write, marks("keep", 0, "red"), none, "Red"},
        {L::other_tool, {}, "Orange", "Orange"},
        {L::write, marks("keep"), none, "Orange"},
        // The app let go: a later clear leaves the other tool's label too.
        {L::write, marks("keep"), none, "Orange"}}},
      {"a label another tool set since is what the app's next clear gives back",
       none,
       {{L::write, marks("keep", 0, "red"), none, "Red"},
        {L::other_tool, {}, "Purple", "Purple"},
        {L::write, marks("keep", 0, "blue"), none, "Blue"},
        {L::write, marks("keep"), none, "Purple"}}},
      {"start fresh gives the label back",
       "Purple",
       {{L::write, marks("star", 5, "yellow"), none, "Yellow"},
        {L::start_fresh, {}, none, "Purple"}}},
      {"start fresh leaves a label the app never changed",
       "Purple",
       {{L::write, marks("delete"), none, "Purple"}, {L::start_fresh, {}, none, "Purple"}}},
  };
  int round = 0;
  for (const LabelStory &story : stories) {
    // A new folder per story, because the photo and sidecar names repeat and the memory would
    // otherwise carry over.
    const std::string sub = "labels" + std::to_string(++round);
    fs::create_directory(in_shoot(sub));
    const std::string photo = in_shoot(sub + "/IMG_0001.NEF");
    const std::string sidecar = in_shoot(sub + "/IMG_0001.xmp");
    write_file(photo, "raw");
    if (story.first) {
      write_file(sidecar, labelled_sidecar(*story.first));
    }
    int number = 0;
    for (const LabelStep &step : story.steps) {
      ++number;
      if (step.kind == LabelStep::other_tool) {
        // Replaces the whole sidecar, so any rating the app wrote is gone too; this test reads the
        // label alone.
        write_file(sidecar, labelled_sidecar(*step.other_label));
      } else if (step.kind == LabelStep::start_fresh) {
        // The restore call is named for ratings but gives labels back as well.
        auto results = restore_sidecar_ratings({photo}, memory());
        ASSERT_EQ(results.size(), 1U);
        EXPECT_EQ(results[0].notice, std::nullopt) << story.name;
      } else {
        EXPECT_EQ(
            write_marks_to_sidecars(photo, step.marks, SidecarNaming::without_extension, memory())
                .notice,
            std::nullopt)
            << story.name << ", step " << number;
      }
      EXPECT_EQ(label_read_by_exiftool(sidecar), step.after) << story.name << ", step " << number;
    }
  }
}

// Rating and label are changed together, cleared and changed again, and the whole set of
// properties is compared each time, history and keywords included.
TEST_F(Sidecars, StarsAndALabelKeepEverythingElseAnotherToolWrote) {
  if (!have_exiftool()) {
    GTEST_SKIP() << "exiftool is not installed (libimage-exiftool-perl)";
  }
  write_file(in_shoot("IMG_0001.CR2"), "raw");
  const std::string sidecar = in_shoot("IMG_0001.xmp");
  write_file(sidecar, kForeignSidecar);
  const json before = xmp_of(sidecar);
  // The later steps rely on the sidecar having a label of its own that can be given back.
  ASSERT_EQ(before["XMP-xmp:Label"], "Green") << before.dump(1);

  auto written = write_marks_to_sidecars(in_shoot("IMG_0001.CR2"), marks("keep", 4, "red"),
                                         SidecarNaming::without_extension, memory());
  EXPECT_EQ(written.notice, std::nullopt);
  EXPECT_EQ(written.sidecars, std::vector{sidecar});
  // The other tool's 3 and Green are replaced by 4 stars and Red; everything else must be as it
  // was.
  json expected = before;
  expected["XMP-xmp:Rating"] = 4;
  expected["XMP-xmp:Label"] = "Red";
  EXPECT_EQ(xmp_of(sidecar), expected);

  // While the app holds the label, the hint is the other tool's: its rating and its label.
  auto hints = read_sidecar_hints({in_shoot("IMG_0001.CR2")}, memory());
  ASSERT_EQ(hints.size(), 1U);
  // The file now says 4 and Red, but the hint comes from the memory and reports what was there
  // before the app.
  EXPECT_EQ(hints[0].rating, "3");
  EXPECT_EQ(hints[0].label, "Green");

  // Clearing the stars and the label (the keep stays) gives back both of the other tool's.
  EXPECT_EQ(write_marks_to_sidecars(in_shoot("IMG_0001.CR2"), marks("keep"),
                                    SidecarNaming::without_extension, memory())
                .notice,
            std::nullopt);
  // A keep with no stars returns to the remembered 3, which is in range, so the file reads as it
  // did at the start.
  EXPECT_EQ(xmp_of(sidecar), before);
  write_marks_to_sidecars(in_shoot("IMG_0001.CR2"), marks("delete", 0, "blue"),
                          SidecarNaming::without_extension, memory());
  // Continues from the same expected object, with just these two values set anew.
  expected["XMP-xmp:Rating"] = -1;
  expected["XMP-xmp:Label"] = "Blue";
  EXPECT_EQ(xmp_of(sidecar), expected);
  write_marks_to_sidecars(in_shoot("IMG_0001.CR2"), marks(std::nullopt),
                          SidecarNaming::without_extension, memory());
  EXPECT_EQ(xmp_of(sidecar), before);
}

// The four photos stand for four ways a saved state and its sidecar can disagree after a session,
// followed by a restore of three of them.
TEST_F(Sidecars, SyncAndRestoreBringLabelsAlong) {
  if (!have_exiftool()) {
    GTEST_SKIP() << "exiftool is not installed (libimage-exiftool-perl)";
  }
  for (const char *name : {"a.nef", "b.nef", "c.nef", "d.nef"}) {
    write_file(in_shoot(name), "raw");
  }
  write_file(in_shoot("c.xmp"), labelled_sidecar("Purple"));
  write_file(in_shoot("d.xmp"), labelled_sidecar("Purple"));
  // a: the label written, the stars and new label after it cut off by a quit.
  write_marks_to_sidecars(in_shoot("a.nef"), marks("keep", 0, "red"),
                          SidecarNaming::without_extension, memory());
  // b: its label put back by hand to none since.
  write_marks_to_sidecars(in_shoot("b.nef"), marks("keep", 0, "green"),
                          SidecarNaming::without_extension, memory());
  // The hand-made file has no label, so b lacks the green that is saved for it, while its rating
  // of 1 equals the one the app wrote.
  write_file(in_shoot("b.xmp"), rated_sidecar("1"));
  // c: labelled, the clearing cut off: the sidecar still holds the app's label.
  write_marks_to_sidecars(in_shoot("c.nef"), marks("keep", 0, "blue"),
                          SidecarNaming::without_extension, memory());
  // d: never written by the app: it waits for the photographer.

  auto results = bring_sidecars_up_to_date({{in_shoot("a.nef"), "keep", 3, "yellow"},
                                            {in_shoot("b.nef"), "keep", 0, "green"},
                                            {in_shoot("c.nef"), "keep", 0, std::nullopt},
                                            {in_shoot("d.nef"), "keep", 2, "red"},
                                            {in_shoot("a.nef"), "keep", 9, std::nullopt}},
                                           memory());
  // The photo a appears twice in the list; its second entry asks for 9 stars.
  ASSERT_EQ(results.size(), 5U);
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(results[i].notice, std::nullopt) << i;
  }
  // The refused entry has a notice of its own and does not undo the 3 stars and the yellow label
  // its first entry has just written.
  EXPECT_EQ(results[4].notice, "Could not update a.xmp: stars must be 0 to 5");
  EXPECT_EQ(label_read_by_exiftool(in_shoot("a.xmp")), "Yellow");
  EXPECT_EQ(rating_read_by_exiftool(in_shoot("a.xmp")), "3");
  EXPECT_EQ(label_read_by_exiftool(in_shoot("b.xmp")), "Green");
  // The app's Blue is cleared, and with it the Purple from before the app's change comes back.
  EXPECT_EQ(label_read_by_exiftool(in_shoot("c.xmp")), "Purple");
  // Stars and a label are saved for d, but the app has not written to its sidecar before, so
  // neither goes out here.
  EXPECT_EQ(label_read_by_exiftool(in_shoot("d.xmp")), "Purple");
  EXPECT_EQ(rating_read_by_exiftool(in_shoot("d.xmp")), std::nullopt);

  // Start fresh: every label the app set is given back, with the ratings.
  auto restored =
      restore_sidecar_ratings({in_shoot("a.nef"), in_shoot("b.nef"), in_shoot("d.nef")}, memory());
  ASSERT_EQ(restored.size(), 3U);
  EXPECT_EQ(restored[0].sidecars, std::vector{in_shoot("a.xmp")});
  // There was no sidecar for a or b before the app's first write, so both end without a label and
  // without a rating.
  EXPECT_EQ(label_read_by_exiftool(in_shoot("a.xmp")), std::nullopt);
  EXPECT_EQ(rating_read_by_exiftool(in_shoot("a.xmp")), std::nullopt);
  EXPECT_EQ(label_read_by_exiftool(in_shoot("b.xmp")), std::nullopt);
  // The 1 put there by hand is the same value the app had written, so it counts as the app's and
  // is taken out.
  EXPECT_EQ(rating_read_by_exiftool(in_shoot("b.xmp")), std::nullopt);
  // Nothing was written to d, so nothing is given back and no sidecar is reported as changed.
  EXPECT_TRUE(restored[2].sidecars.empty());
  EXPECT_EQ(label_read_by_exiftool(in_shoot("d.xmp")), "Purple");
}

// Marks are checked before anything is written, so an invalid value leaves the existing sidecar
// byte for byte the same and creates no new one.
TEST_F(Sidecars, MarksThatCannotBeWrittenAreRefusedWithANotice) {
  write_file(in_shoot("a.nef"), "raw");
  write_file(in_shoot("a.xmp"), labelled_sidecar("Purple"));
  const std::string before = read_file(in_shoot("a.xmp"));
  // The highest number of stars is 5, so 6 is the first value past the range.
  auto too_many = write_marks_to_sidecars(in_shoot("a.nef"), marks("keep", 6),
                                          SidecarNaming::without_extension, memory());
  EXPECT_EQ(too_many.notice, "Could not update a.nef.xmp: stars must be 0 to 5");
  // Labels are passed by the app's own names. Purple is fine as a value found in another tool's
  // sidecar, but it is not one the app may set.
  auto unknown = write_marks_to_sidecars(in_shoot("a.nef"), marks("keep", 0, "Purple"),
                                         SidecarNaming::without_extension, memory());
  EXPECT_EQ(unknown.notice,
            "Could not update a.nef.xmp: the label must be red, yellow, green or blue");
  EXPECT_TRUE(unknown.sidecars.empty());
  EXPECT_EQ(read_file(in_shoot("a.xmp")), before);
  EXPECT_FALSE(exists_no_follow(in_shoot("a.nef.xmp")));
}
