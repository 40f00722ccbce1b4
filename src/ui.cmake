# Pictures of the widget layer compiled into qv_ui as Qt resources (":/assets/svg/...").
file(GLOB _qv_ui_pictures CONFIGURE_DEPENDS
  ${PROJECT_SOURCE_DIR}/assets/imagesa/*.png ${PROJECT_SOURCE_DIR}/assets/images/*.png
  ${PROJECT_SOURCE_DIR}/assets/svg/*.svg ${PROJECT_SOURCE_DIR}/assets/json/*.json)
qt_add_resources(qv_ui qv_ui_pictures PREFIX "/" BASE ${PROJECT_SOURCE_DIR}
  FILES ${_qv_ui_pictures} ${PROJECT_SOURCE_DIR}/assets/icons/app_icon.png)
