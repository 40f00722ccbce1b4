# Assets compiled into qv_core as Qt resources (":/assets/..."): the gettext catalogues.
file(GLOB _qv_locale_files CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/assets/locales/*.po)
qt_add_resources(qv_core qv_locales PREFIX "/" BASE ${PROJECT_SOURCE_DIR} FILES ${_qv_locale_files})

# The torrent parser: a module of its own that utils/torrent_util.cpp opens on first use, so the
# parser's library is not loaded at start-up. It is built with everything that uses qv_core.
add_library(qv_torrent_parser MODULE ${CMAKE_CURRENT_SOURCE_DIR}/utils/torrent_parser.cpp)
target_include_directories(qv_torrent_parser PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(qv_torrent_parser PRIVATE qv_flags PkgConfig::LIBTORRENT)
set_target_properties(qv_torrent_parser PROPERTIES CXX_VISIBILITY_PRESET hidden)
add_dependencies(qv_core qv_torrent_parser)
