# Assets compiled into qv_core as Qt resources (":/assets/..."): the gettext catalogues.
file(GLOB _qv_locale_files CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/assets/locales/*.po)
qt_add_resources(qv_core qv_locales PREFIX "/" BASE ${PROJECT_SOURCE_DIR} FILES ${_qv_locale_files})
