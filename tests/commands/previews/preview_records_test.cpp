#include "../../previews/service_fixture.hpp"
#include "commands/previews/cache_info.hpp"
#include "commands/previews/decode.hpp"
#include "text/base64.hpp"

#include <gtest/gtest.h>

// The records of the decode and preview-cache commands, made through the preview service.
namespace {

// The page reads a failure's reason with a second request for the same picture: it is answered
// from memory, without running the route (dcraw included) again, until the file changes.
TEST_F(PreviewServiceTest, KeepsAFailureForItsFileVersion) {
  const fs::path raw = dir_ / "broken.ORF";
  write_file(raw, std::string(50'000, 'x'));
  PreviewService service(settings_);
  const PreviewOutcome first = service.get(raw.string(), PreviewKind::display);
  ASSERT_FALSE(first.picture);
  EXPECT_EQ(first.status, 415);
  EXPECT_FALSE(first.error.empty());
  const std::size_t runs = dcraw_runs();
  EXPECT_GT(runs, 0u);
  EXPECT_EQ(service.productions(), 1u);

  const PreviewOutcome second = service.get(raw.string(), PreviewKind::display);
  EXPECT_FALSE(second.picture);
  EXPECT_EQ(second.status, first.status);
  EXPECT_EQ(second.error, first.error);
  EXPECT_EQ(dcraw_runs(), runs);
  EXPECT_EQ(service.productions(), 1u);

  // The decode command's record of it too is made once.
  const DecodeResult record = decode_record(service, raw.string());
  const std::size_t record_runs = dcraw_runs();
  EXPECT_FALSE(record.jpeg);
  EXPECT_EQ(decode_record(service, raw.string()).error, record.error);
  EXPECT_EQ(dcraw_runs(), record_runs);

  // Another version of the file is tried anew.
  set_modified(raw, 1'000'000'000);
  EXPECT_FALSE(service.get(raw.string(), PreviewKind::display).picture);
  EXPECT_GT(dcraw_runs(), record_runs);

  // Emptying the caches forgets failures as well.
  const std::size_t before_clear = dcraw_runs();
  service.clear_caches();
  EXPECT_FALSE(service.get(raw.string(), PreviewKind::display).picture);
  EXPECT_GT(dcraw_runs(), before_clear);
}

TEST_F(PreviewServiceTest, ClearingRemovesEntriesAndLeavesOtherFilesAlone) {
  PreviewService service(settings_);
  PreviewDiskCache disk(cache_);
  disk.store({"/a.nef", 1, 1, PreviewKind::display}, noise_jpeg(300, 200));
  disk.store({"/b.nef", 1, 1, PreviewKind::display}, noise_jpeg(300, 200));
  write_file(cache_ / ".incoming_1.part", "left by a crash");
  write_file(cache_ / "notes.txt", "not ours");
  const PreviewCacheInfo before = preview_cache_info(service);
  EXPECT_EQ(before.files, 2u);
  EXPECT_GT(before.bytes, 0u);
  EXPECT_EQ(before.bound_bytes, kPreviewDiskCacheBytes);
  EXPECT_EQ(before.folder, cache_.string());
  const PreviewCacheInfo after = preview_cache_clear(service);
  EXPECT_EQ(after.files, 0u);
  EXPECT_EQ(after.bytes, 0u);
  EXPECT_EQ(entry_names(cache_), std::vector<std::string>{"notes.txt"});
  EXPECT_EQ(to_json(after).dump(), R"({"bytes":0,"files":0,"boundBytes":2147483648,"folder":")" +
                                       cache_.string() + R"("})");
}

// --- the decode commands through the service -------------------------------------------------

TEST_F(PreviewServiceTest, DecodeRecordKeepsItsShapeAndSharesTheCaches) {
  REQUIRE_FIXTURES();
  PreviewService service(settings_);
  const DecodeResult record = decode_record(service, kNef.string());
  EXPECT_EQ(record.source, "embedded");
  EXPECT_EQ(record.filename, "Nikon_D7100_NEF.NEF");
  EXPECT_FALSE(record.error);
  ASSERT_TRUE(record.jpeg && record.display_jpeg);
  const auto full = base64_decode(*record.jpeg);
  const auto display = base64_decode(*record.display_jpeg);
  EXPECT_EQ(dimensions(std::get<std::string>(full)), (std::pair{6000, 4000}));
  EXPECT_EQ(dimensions(std::get<std::string>(display)), (std::pair{2250, 1500}));
  // Checking the full preview made its display copy: one making, and the copy is the one the
  // display route makes on its own.
  EXPECT_EQ(service.productions(), 1u);
  EXPECT_EQ(PreviewService().get(kNef.string(), PreviewKind::display).picture->bytes,
            std::get<std::string>(display));
  // The URL's answers are the very pictures the command made.
  const std::size_t made = service.productions();
  EXPECT_EQ(service.get(kNef.string(), PreviewKind::display).picture->bytes,
            std::get<std::string>(display));
  EXPECT_EQ(service.productions(), made);

  const DecodeResult cr3 = decode_record(service, kCr3.string());
  EXPECT_EQ(cr3.source, "embedded");
  EXPECT_FALSE(cr3.display_jpeg); // already small enough
  const DecodeResult missing = decode_record(service, (dir_ / "gone.NEF").string());
  EXPECT_EQ(
      to_json(missing).dump(),
      R"j({"jpeg":null,"filename":"gone.NEF","source":"error","error":"No such file or directory (os error 2)","displayJpeg":null})j");
  // Sent bytes take the same route as a file's.
  const DecodeResult sent =
      decode_bytes_record(service, "IMG_1.CR3", base64_encode(read_file(kCr3)));
  EXPECT_EQ(sent.source, "embedded");
  EXPECT_EQ(sent.jpeg, cr3.jpeg);
  const DecodeResult sent_nef =
      decode_bytes_record(service, "DSC_1.NEF", base64_encode(read_file(kNef)));
  EXPECT_EQ(sent_nef.jpeg, record.jpeg);
  EXPECT_EQ(sent_nef.display_jpeg, record.display_jpeg);
  EXPECT_EQ(dcraw_runs(), 0u);
}

} // namespace
