# Pictures of the widget layer compiled into qv_ui as Qt resources (":/assets/svg/...").
file(GLOB _qv_ui_pictures CONFIGURE_DEPENDS
  ${PROJECT_SOURCE_DIR}/assets/imagesa/*.png ${PROJECT_SOURCE_DIR}/assets/images/*.png
  ${PROJECT_SOURCE_DIR}/assets/svg/*.svg ${PROJECT_SOURCE_DIR}/assets/json/*.json)
qt_add_resources(qv_ui qv_ui_pictures PREFIX "/" BASE ${PROJECT_SOURCE_DIR}
  FILES ${_qv_ui_pictures} ${PROJECT_SOURCE_DIR}/assets/icons/app_icon.png)

# The player's GL surface: a module of its own that the player opens when it first shows a video
# (ui/cloud/render/player/mpv_render_widget.cpp), so start-up loads no OpenGL. It reaches libmpv
# through its own copy of the on-demand layer. Built with everything that uses qv_ui.
add_library(qv_mpv_gl MODULE ${CMAKE_CURRENT_SOURCE_DIR}/ui/cloud/render/player/mpv_gl_surface.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/ui/cloud/render/mpv_on_demand.cpp)
target_include_directories(qv_mpv_gl PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}
  $<TARGET_PROPERTY:PkgConfig::MPV,INTERFACE_INCLUDE_DIRECTORIES>)
target_compile_options(qv_mpv_gl PRIVATE $<TARGET_PROPERTY:PkgConfig::MPV,INTERFACE_COMPILE_OPTIONS>)
target_link_libraries(qv_mpv_gl PRIVATE qv_flags Qt6::OpenGLWidgets ${CMAKE_DL_LIBS})
set_target_properties(qv_mpv_gl PROPERTIES CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
add_dependencies(qv_ui qv_mpv_gl)
