// Paths built from what the service sends (file and folder names) never reach outside the folder
// they belong to. Every download, hand-off, update package and deletion goes through here:
//
//   const QString name = PathSafety::component(file.name);          // "../x" -> "_x"
//   if (name.isEmpty()) return;                                     // nothing usable: caller decides
//   const auto path = PathSafety::joinInside(saveFolder, name);     // nullopt: it would escape
//   ...
//   PathSafety::removeInside(saveFolder, *path);                    // never follows a link out
//
// "Inside" is decided on real paths: the deepest part of a path that exists is resolved with its
// symbolic links, and what does not exist yet cannot be a link. A path equal to the folder
// itself is not inside it.
#pragma once

#include <QString>

#include <optional>

namespace qv {

class PathSafety
{
public:
    // The longest file name the usual Linux file systems take, in UTF-8 bytes.
    static constexpr int kMaxNameBytes = 255;

    // name as one path component: '/', '\\', control characters (NUL, line breaks, tabs, ...) and
    // the invisible marks that reorder text (U+202E makes "rtl\u202Etxt.exe" read "rtlexe.txt")
    // become '_'; leading dots are dropped (so the result is never ".", "..", hidden or a path of
    // its own) and a name of dots only becomes "_"; the text is cut to maxBytes of UTF-8 between
    // characters, keeping its extension. Everything else, Unicode included, stays as it is.
    // Empty for an empty name.
    static QString component(const QString &name, int maxBytes = kMaxNameBytes);

    // The n-th other name for a name that is taken: "mine.txt" -> "mine (1).txt", cut like
    // component() to maxBytes with the number and the extension kept.
    static QString numbered(const QString &name, int n, int maxBytes = kMaxNameBytes);

    // True when path lies strictly inside folder once both are resolved. Both must be absolute
    // and free of ".." components; a dangling or looping link on the way refuses.
    static bool isInside(const QString &folder, const QString &path);

    // path with its existing part resolved (links followed) and the rest kept: the form the
    // transfer engine takes, which refuses any link on a path. Nullopt when path is not absolute,
    // holds a "." or ".." part, or its existing part cannot be resolved.
    static std::optional<QString> realPath(const QString &path);

    // folder joined with relative ("name" or "a/b/name", each part a component) when the result
    // lies strictly inside folder; nullopt for an absolute or empty relative, a "." or ".." part,
    // or a path that a link would carry outside. The path is returned as joined, not resolved.
    static std::optional<QString> joinInside(const QString &folder, const QString &relative);

    // Removes path (a file, a link or a whole folder tree; absolute, or relative to folder) when
    // it lies inside folder, not resolving its own last component: a link is removed as a link,
    // and links met inside a removed tree are never followed. True when nothing is left there
    // (also when there was nothing); false when refused or when something could not be removed.
    static bool removeInside(const QString &folder, const QString &path);
    // Whether removeInside would act on path (it lies inside folder), without removing anything.
    static bool mayRemoveInside(const QString &folder, const QString &path);
};

} // namespace qv
