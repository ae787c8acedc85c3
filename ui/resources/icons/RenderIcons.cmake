# The interface's pictures, drawn as SVG in svg/ and rendered at build time with rsvg-convert
# (Debian librsvg2-bin) to PNG at 1x and @2x (Qt picks the @2x file on a screen of ratio 2).
# Nothing rendered is checked in. Each state of a picture is the same drawing with the state's
# CSS: the colour of the strokes (currentColor), and in the checked state filled ".fill" shapes
# and ".on" parts shown instead of ".off" parts; the badge shows the ".badge" dot.
#
# lumivant_render_icons(<out-var>) fills <out-var> with the rendered files below
# ${LUMIVANT_RENDERED_DIR}, for qt_add_resources with that folder as BASE.

find_program(RSVG_CONVERT rsvg-convert REQUIRED)
set(LUMIVANT_RENDERED_DIR ${CMAKE_CURRENT_BINARY_DIR}/rendered)
set(icon_svg_dir ${CMAKE_CURRENT_LIST_DIR}/svg)
set(icon_css_dir ${CMAKE_CURRENT_BINARY_DIR}/icon-states)

# The states: stroke colour, then extra CSS.
set(icon_state_normal "#b5b5b5")
set(icon_state_hover "#ffffff")
set(icon_state_pressed "#8c8c8c")
set(icon_state_disabled "#4b4b4b")
set(icon_state_checked "#03bdff")
set(icon_state_checked_disabled "#4b4b4b")
set(icon_state_header "#e2e2e2")
set(icon_state_light "#ebebeb")
set(icon_checked_css ".fill { fill: currentColor; } .on { display: inline; } .off { display: none; }")
set(icon_badge_css ".badge { display: inline; }")

function(icon_state_css state)
    set(css "svg { color: ${icon_state_${state}}; }")
    if(state MATCHES "^checked")
        string(APPEND css " ${icon_checked_css}")
    endif()
    file(CONFIGURE OUTPUT ${icon_css_dir}/${state}.css CONTENT "${css}\n")
    file(CONFIGURE OUTPUT ${icon_css_dir}/${state}_badge.css CONTENT "${css} ${icon_badge_css}\n")
endfunction()
foreach(state normal hover pressed disabled checked checked_disabled header light)
    icon_state_css(${state})
endforeach()

# render_icon(<list-var> <svg> <resource path without .png> <css name>)
function(render_icon list svg resource css)
    set(outputs)
    foreach(scale 1 2)
        if(scale EQUAL 1)
            set(png ${LUMIVANT_RENDERED_DIR}/${resource}.png)
        else()
            set(png ${LUMIVANT_RENDERED_DIR}/${resource}@2x.png)
        endif()
        add_custom_command(OUTPUT ${png}
            COMMAND ${RSVG_CONVERT} --zoom ${scale} --stylesheet ${icon_css_dir}/${css}.css --output ${png} ${svg}
            DEPENDS ${svg} ${icon_css_dir}/${css}.css
            COMMENT "Rendering ${resource}" VERBATIM)
        list(APPEND outputs ${png})
    endforeach()
    set(${list} ${${list}} ${outputs} PARENT_SCOPE)
endfunction()

# render_states(<list-var> <svg> <resource path> <states...>): "normal" is the plain file name,
# every other state adds "_<state>".
function(render_states list svg resource)
    set(files ${${list}})
    foreach(state ${ARGN})
        if(state STREQUAL "normal")
            render_icon(files ${svg} ${resource} ${state})
        else()
            render_icon(files ${svg} ${resource}_${state} ${state})
        endif()
    endforeach()
    set(${list} ${files} PARENT_SCOPE)
endfunction()

# The icon ids of the icon buttons, by size.
set(LUMIVANT_ICONS_22 resetButton lockButton closeButton cropButton rotateButton swapButton likeButton addButton
    deleteButton importButton exportButton)
set(LUMIVANT_ICONS_44 settingsButton panelLeftButton filmstripButton panelRightButton previewButton zoomButton
    histogramButton clippingButton resetAllButton lastSettingsButton undoButton redoButton shareButton)

function(lumivant_render_icons out)
    set(files)
    foreach(size 22 44)
        foreach(name ${LUMIVANT_ICONS_${size}})
            render_states(files ${icon_svg_dir}/${size}/${name}.svg icons/${size}/${name}
                          normal hover pressed disabled checked)
        endforeach()
    endforeach()
    # The settings button's badge: a newer version is available.
    set(settings ${icon_svg_dir}/44/settingsButton.svg)
    render_icon(files ${settings} icons/44/settingsButton_badge normal_badge)
    foreach(state hover pressed disabled)
        render_icon(files ${settings} icons/44/settingsButton_badge_${state} ${state}_badge)
    endforeach()
    # The slider's knob is an icon widget: no checked state.
    render_states(files ${icon_svg_dir}/22/SliderMarker.svg icons/22/SliderMarker normal hover pressed disabled)
    # The arrows of tool headers and of the folder tree's openers, which dim while pressed.
    foreach(arrow ArrowDown ArrowRight)
        render_icon(files ${icon_svg_dir}/${arrow}.svg icons/${arrow} header)
        render_icon(files ${icon_svg_dir}/${arrow}.svg icons/${arrow}_pressed pressed)
    endforeach()
    render_icon(files ${icon_svg_dir}/buttons/btnCropOffNormal.svg buttons/btnCropOffNormal light)
    foreach(control checkBox switch)
        render_states(files ${icon_svg_dir}/controls/${control}.svg controls/${control}
                      normal hover disabled checked checked_disabled)
    endforeach()
    set(${out} ${files} PARENT_SCOPE)
endfunction()
