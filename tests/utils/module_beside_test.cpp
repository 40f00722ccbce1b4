// Modules opened on first use: found in the folder asked for, else in lib/ beside it; a file that
// is no module, or a module without a symbol the caller needs, is passed over with its reason.
#include "base/module_beside.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <dlfcn.h>

using namespace qv;

namespace {

const char *const kModule = "libqv_torrent_parser.so";

void anchor() { }

// The file a symbol of an opened module comes from.
QString fileOf(void *lib, const char *symbol)
{
    Dl_info info{};
    void *address = ::dlsym(lib, symbol);
    if (!address || !::dladdr(address, &info) || !info.dli_fname)
        return QString();
    return QFileInfo(QString::fromLocal8Bit(info.dli_fname)).canonicalFilePath();
}

// The parser module as built, found the way the program finds it.
QString builtModule()
{
    void *lib = openModuleBeside(reinterpret_cast<const void *>(&anchor), kModule, {"qv_torrent_parse"});
    return lib ? fileOf(lib, "qv_torrent_parse") : QString();
}

enum class Put { nothing, module, notAModule };

} // namespace

TEST(ModuleBeside, FindsTheBuiltModuleBesideTheProgram)
{
    EXPECT_FALSE(builtModule().isEmpty());
}

TEST(ModuleBeside, LooksInTheFolderThenInLibBesideIt)
{
    const QString built = builtModule();
    ASSERT_FALSE(built.isEmpty());

    struct Case {
        const char *name;
        Put inBin;
        Put inLib;
        std::initializer_list<const char *> required;
        const char *openedFrom; // "bin", "lib" or nullptr for none
        const char *reason; // a part of the reasons given when nothing opens
    };
    const Case cases[] = {
        {"in the folder", Put::module, Put::module, {"qv_torrent_parse"}, "bin", nullptr},
        {"only in lib", Put::nothing, Put::module, {"qv_torrent_parse"}, "lib", nullptr},
        {"no module in the folder", Put::notAModule, Put::module, {"qv_torrent_parse"}, "lib", nullptr},
        {"nowhere", Put::nothing, Put::nothing, {"qv_torrent_parse"}, nullptr, "libqv_torrent_parser.so"},
        {"lacks a symbol",
         Put::module,
         Put::module,
         {"qv_torrent_parse", "qv_no_such_entry"},
         nullptr,
         "no qv_no_such_entry"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir root;
        ASSERT_TRUE(root.isValid());
        const QDir dir(root.path());
        ASSERT_TRUE(dir.mkpath(QStringLiteral("bin")) && dir.mkpath(QStringLiteral("lib")));
        for (const auto &[folder, put] :
             {std::pair{QStringLiteral("bin"), c.inBin}, {QStringLiteral("lib"), c.inLib}}) {
            const QString target = dir.filePath(folder + u'/' + QString::fromLatin1(kModule));
            if (put == Put::module) {
                ASSERT_TRUE(QFile::copy(built, target));
            } else if (put == Put::notAModule) {
                QFile f(target);
                ASSERT_TRUE(f.open(QIODevice::WriteOnly));
                f.write("not a shared object\n");
            }
        }

        std::string errors;
        void *lib = openModuleIn(QFile::encodeName(dir.filePath(QStringLiteral("bin"))).toStdString(), kModule,
                                 c.required, &errors);
        if (!c.openedFrom) {
            EXPECT_EQ(lib, nullptr);
            EXPECT_TRUE(errors.find(c.reason) != std::string::npos) << errors;
            continue;
        }
        ASSERT_NE(lib, nullptr) << errors;
        const QString expected =
            QFileInfo(dir.filePath(QString::fromLatin1(c.openedFrom) + u'/' + QString::fromLatin1(kModule)))
                .canonicalFilePath();
        EXPECT_EQ(fileOf(lib, "qv_torrent_parse"), expected);
    }
}
