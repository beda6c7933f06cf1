// The removal of a folder tree against programs that hold a new file for a moment (a virus
// scanner, the search indexer): which failures are waited out (for as long as the hold policy
// says, hold_patience.h), and the removal itself with a second process holding a file inside.
#include "platform/entry_removal_windows.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "platform/errors.h"
#include "platform/folder_tree.h"
#include "platform/hold_patience.h"
#include "platform/new_file.h"
#include "support/host/temp_dir.h"
#include "support/seams/scripted_seam.h"

namespace zorit::platform {
namespace {

using std::chrono::milliseconds;

TEST(entry_removal_windows, only_a_passing_holder_is_waited_for) {
  const struct {
    DWORD error;
    bool waited_for;
  } cases[] = {
      {ERROR_SHARING_VIOLATION, true},  // open without delete sharing
      {ERROR_ACCESS_DENIED, true},      // delete pending
      {ERROR_DELETE_PENDING, true},
      {ERROR_DIR_NOT_EMPTY, true},  // entries deleted, still held open
      {ERROR_FILE_NOT_FOUND, false},
      {ERROR_PATH_NOT_FOUND, false},
      {ERROR_INVALID_PARAMETER, false},
      {ERROR_WRITE_PROTECT, false},
      {ERROR_NOT_SUPPORTED, false},
      {4395, false},  // ERROR_REPARSE_POINT_ENCOUNTERED
      {ERROR_LOCK_VIOLATION, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    // A holder that never lets go: waited for the policy's whole time, on the seam's clock, then
    // named as such; any other failure is answered at once.
    test::scripted_seam clock;
    removal_patience patience;
    const std::error_code code = system_error_code(static_cast<int>(c.error));
    EXPECT_EQ(patience.retry([&] { return code; }),
              c.waited_for ? make_error_code(errc::held_by_another_program) : code);
    EXPECT_EQ(clock.elapsed(), c.waited_for ? hold_patience_limit : milliseconds(0));
  }
}

TEST(entry_removal_windows, posix_deletion_falls_back_where_it_is_refused) {
  for (const DWORD refused :
       {ERROR_INVALID_PARAMETER, ERROR_INVALID_FUNCTION, ERROR_NOT_SUPPORTED}) {
    EXPECT_TRUE(posix_deletion_refused(refused)) << refused;
  }
  for (const DWORD other :
       {ERROR_SHARING_VIOLATION, ERROR_ACCESS_DENIED, ERROR_DIR_NOT_EMPTY, ERROR_FILE_NOT_FOUND}) {
    EXPECT_FALSE(posix_deletion_refused(other)) << other;
  }
}

// A second process holding a file: started, it says when it holds the file; its standard input
// ends when this object goes, which lets a holder that holds for ever go.
class file_holder {
 public:
  file_holder(const std::filesystem::path& file, const wchar_t* share, const wchar_t* release) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE output_read = nullptr;
    HANDLE output_write = nullptr;
    HANDLE input_read = nullptr;
    if (!::CreatePipe(&output_read, &output_write, &inherit, 0) ||
        !::CreatePipe(&input_read, &input_write_, &inherit, 0)) {
      ADD_FAILURE() << "CreatePipe: " << ::GetLastError();
      return;
    }
    ::SetHandleInformation(output_read, HANDLE_FLAG_INHERIT, 0);
    ::SetHandleInformation(input_write_, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = input_read;
    startup.hStdOutput = output_write;
    startup.hStdError = ::GetStdHandle(STD_ERROR_HANDLE);
    std::wstring command = L"\"" + std::filesystem::path(ZORIT_HOLD_FILE_EXE).native() + L"\" \"" +
                           file.native() + L"\" " + share + L" " + release;
    PROCESS_INFORMATION process{};
    const BOOL started = ::CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0,
                                          nullptr, nullptr, &startup, &process);
    ::CloseHandle(output_write);
    ::CloseHandle(input_read);
    if (!started) {
      ADD_FAILURE() << "CreateProcessW: " << ::GetLastError();
      ::CloseHandle(output_read);
      return;
    }
    ::CloseHandle(process.hThread);
    process_ = process.hProcess;
    // Waits for the holder's word that it holds the file.
    std::string said;
    char byte = 0;
    DWORD read = 0;
    while (said.find('\n') == std::string::npos &&
           ::ReadFile(output_read, &byte, 1, &read, nullptr) != 0 && read == 1) {
      said += byte;
    }
    ::CloseHandle(output_read);
    EXPECT_EQ(said, "held\n");
  }

  ~file_holder() {
    if (input_write_ != nullptr) {
      ::CloseHandle(input_write_);
    }
    if (process_ != nullptr) {
      ::WaitForSingleObject(process_, INFINITE);
      ::CloseHandle(process_);
    }
  }

  file_holder(const file_holder&) = delete;
  file_holder& operator=(const file_holder&) = delete;

 private:
  HANDLE input_write_ = nullptr;
  HANDLE process_ = nullptr;
};

class removal_with_a_holder : public ::testing::Test {
 protected:
  void SetUp() override { make_tree(); }

  // The folder "tree" with "sub" inside and two files in that, as an import makes them.
  void make_tree() {
    std::error_code error;
    parent = open_folder_path(temp.path(), false, error);
    ASSERT_FALSE(error) << error.message();
    folder_handle tree = create_folder(parent, "tree", error);
    ASSERT_FALSE(error) << error.message();
    identity = tree.identity();
    const folder_handle sub = open_folder_below(tree, "sub", true, error);
    ASSERT_FALSE(error) << error.message();
    for (const auto* name : {"held.bin", "other.bin"}) {
      new_file file = create_file(sub, name, error);
      ASSERT_FALSE(error) << error.message();
      const std::uint8_t bytes[] = {1, 2, 3};
      file.write(bytes, error);
      ASSERT_FALSE(error) << error.message();
      file.close(error);
      ASSERT_FALSE(error) << error.message();
    }
  }

  std::error_code remove() {
    std::error_code error;
    const removal_rule takes_all{
        [](const std::filesystem::path&, bool, const folder_identity&) { return true; }, {}};
    remove_folder_tree(parent, "tree", identity, takes_all, error);
    return error;
  }

  test::temp_dir temp;
  folder_handle parent;
  folder_identity identity;
  std::filesystem::path held = temp / "tree/sub/held.bin";
};

TEST_F(removal_with_a_holder, a_file_held_for_a_moment_is_removed_once_let_go) {
  std::filesystem::remove_all(temp / "tree");
  for (const wchar_t* share : {L"all", L"no-delete"}) {
    SCOPED_TRACE(std::filesystem::path(share).string());
    make_tree();
    {
      const file_holder holder(held, share, L"300");
      EXPECT_FALSE(remove()) << remove().message();
    }
    EXPECT_FALSE(std::filesystem::exists(temp / "tree"));
  }
}

// A holder that never lets go is waited for the policy's whole minute, on the seam's clock: each
// pause passes at once, with a moment of real time for the holder. The give-up says that another
// program holds a file, not the holder's last answer.
constexpr std::chrono::milliseconds real_pause{1};

TEST_F(removal_with_a_holder, a_holder_that_never_lets_go_ends_in_the_failure) {
  const file_holder holder(held, L"no-delete", L"never");
  test::scripted_seam clock({}, real_pause);
  EXPECT_EQ(remove(), errc::held_by_another_program);
  EXPECT_EQ(clock.elapsed(), hold_patience_limit);
}

// With delete sharing, POSIX deletion (Windows 10 1809 and later, NTFS) takes the name away at
// once and the removal succeeds; the classic deletion (wine, FAT) leaves the name until the
// holder lets go, and the folder then cannot go.
TEST_F(removal_with_a_holder, a_holder_sharing_deletion_blocks_at_most_the_classic_deletion) {
  const file_holder holder(held, L"all", L"never");
  test::scripted_seam clock({}, real_pause);
  const std::error_code error = remove();
  if (error) {
    EXPECT_EQ(error, errc::held_by_another_program);
  } else {
    EXPECT_FALSE(std::filesystem::exists(temp / "tree/sub/other.bin"));
  }
}

}  // namespace
}  // namespace zorit::platform
