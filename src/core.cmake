# Assets compiled into qv_core as Qt resources (":/assets/..."): the gettext catalogues.
file(GLOB _qv_locale_files CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/assets/locales/*.po)
qt_add_resources(qv_core qv_locales PREFIX "/" BASE ${PROJECT_SOURCE_DIR} FILES ${_qv_locale_files})

# The torrent parser, used by utils/torrent_util.cpp only: its flags go to that file alone, so
# the rest of the library compiles as before.
target_link_libraries(qv_core PRIVATE $<LINK_ONLY:PkgConfig::LIBTORRENT>)
set_source_files_properties(${CMAKE_CURRENT_SOURCE_DIR}/utils/torrent_util.cpp PROPERTIES
  COMPILE_OPTIONS "${LIBTORRENT_CFLAGS}")
