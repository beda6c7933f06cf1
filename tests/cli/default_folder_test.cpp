// The folder a dropped disc is offered to be imported into, for each place a disc can lie and
// each name it can have: beside the image under its name without the extension, beside a
// container's title folder under its title, and always a name that Windows creates as it is.
#include "cli/default_folder.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace zorit::cli {
namespace {

TEST(default_import_folder, lies_beside_the_disc_under_a_name_windows_takes) {
  struct folder_case {
    const char* name;
    std::u16string disc;
    std::optional<std::u16string> title;  // a container's; nothing for an image
    std::u16string folder;
  };
  const std::u16string content = u"E:/Content/0000000000000000/";
  const std::u16string header = content + u"4D5307E6/00007000/0123ABCD";
  const std::vector<folder_case> cases = {
      {"an image in a folder", u"D:/Downloads/game.iso", {}, u"D:/Downloads/game"},
      {"an image at a drive's root", u"D:/game.iso", {}, u"D:/game"},
      {"an image on a share", u"//server/share/games/game.iso", {}, u"//server/share/games/game"},
      {"an image at a share's root", u"//server/share/game.iso", {}, u"//server/share/game"},
      {"only the last extension goes",
       u"D:/Zorit (USA, Europe).v2.iso",
       {},
       u"D:/Zorit (USA, Europe).v2"},
      {"letters of any script stay", u"D:/Spiele/Zörit 日本.iso", {}, u"D:/Spiele/Zörit 日本"},
      {"a name ending in dots", u"D:/Downloads/game..iso", {}, u"D:/Downloads/game"},
      {"a name ending in a space", u"D:/Downloads/game .iso", {}, u"D:/Downloads/game"},
      {"a name of dots alone", u"D:/Downloads/....iso", {}, u"D:/Downloads/Zorit"},
      {"a reserved name", u"D:/Downloads/con.iso", {}, u"D:/Downloads/Zorit con"},
      {"a reserved name before a dot",
       u"D:/Downloads/COM1.old.iso",
       {},
       u"D:/Downloads/Zorit COM1.old"},
      {"an image without an extension", u"D:/Downloads/game", {}, u"D:/Downloads/Zorit game"},
      {"a container under its title", header, u"Zorit", content + u"Zorit"},
      {"a title with characters Windows refuses", header, u"Zorit: Gold?\t",
       content + u"Zorit Gold"},
      {"a title of any script", header, u"Zörit 日本 \U0001F3AE",
       content + u"Zörit 日本 \U0001F3AE"},
      {"a title with half a surrogate pair", header, std::u16string(u"Zo\xD800rit"),
       content + u"Zorit"},
      {"a reserved title", header, u"NUL", content + u"Zorit NUL"},
      {"a container without a title", header, u"", content + u"0123ABCD"},
      {"a title of refused characters alone", header, u" ?*. ", content + u"0123ABCD"},
      {"a header outside its title folder", u"D:/Downloads/0123ABCD", u"Zorit",
       u"D:/Downloads/Zorit"},
      {"a header outside its title folder, without a title", u"D:/Downloads/0123ABCD", u"",
       u"D:/Downloads/Zorit 0123ABCD"},
  };
  for (const folder_case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(default_import_folder(c.disc, c.title), std::filesystem::path(c.folder));
  }
}

}  // namespace
}  // namespace zorit::cli
