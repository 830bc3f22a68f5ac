# Framework look: the style (theme roles and the values they give), painting functions, frame,
# button and spin-box painters, icons and the pixmap cache, with the font substitution they rely
# on. Paths are relative to this folder.
list(APPEND WYN_LOOK_SOURCES
    style/wynanimationparams.h
    style/wynstyle.cpp
    style/wynstyle.h
    style/wynstylevalues.cpp
    style/wynstylevalues.h
    painting/wynbuttonpainter.cpp
    painting/wynbuttonpainter.h
    painting/wynframepainter.cpp
    painting/wynframepainter.h
    painting/wynicon.cpp
    painting/wynicon.h
    painting/wyniconsprovider.cpp
    painting/wyniconsprovider.h
    painting/wynpainting.cpp
    painting/wynpainting.h
    painting/wynpixmapcache.cpp
    painting/wynpixmapcache.h
    painting/wynspinboxpainter.cpp
    painting/wynspinboxpainter.h
    platform/linux/fontsubstitution.cpp
    platform/linux/fontsubstitution.h
    resources/wynui.qrc
)

# Animators and watchers of the framework look.
list(APPEND WYN_LOOK_SOURCES
    animators/wynabstractanimator.cpp
    animators/wynabstractanimator.h
    animators/wynopacityeffect.cpp
    animators/wynopacityeffect.h
    animators/wynpropertyanimator.cpp
    animators/wynpropertyanimator.h
    animators/wynstylelookup.h
    animators/wynvisibilityanimatable.cpp
    animators/wynvisibilityanimatable.h
    animators/wynwidgetstateanimator.cpp
    animators/wynwidgetstateanimator.h
    eventfilters/wynchildwatcher.cpp
    eventfilters/wynchildwatcher.h
    eventfilters/wyngeometrywatcher.cpp
    eventfilters/wyngeometrywatcher.h
)

# Framework widgets and window chrome.
list(APPEND WYN_LOOK_SOURCES
    platform/linux/dwmadapter.cpp
    platform/linux/dwmadapter.h
    platform/linux/windpihandler.cpp
    platform/linux/windpihandler.h
    widgets/resizer.cpp
    widgets/resizer.h
    widgets/shadowcontainer.cpp
    widgets/shadowcontainer.h
    widgets/windowcompanion.h
    widgets/wynbutton.cpp
    widgets/wynbutton.h
    widgets/wyndelimiter.cpp
    widgets/wyndelimiter.h
    widgets/wyndialog.cpp
    widgets/wyndialog.h
    widgets/wynhidetotrayanimator.cpp
    widgets/wynhidetotrayanimator.h
    widgets/wynlabel.cpp
    widgets/wynlabel.h
    widgets/wynlineedit.cpp
    widgets/wynlineedit.h
    widgets/wynmessagebox.cpp
    widgets/wynmessagebox.h
    widgets/wynsplash.cpp
    widgets/wynsplash.h
    widgets/wynstylepolish.cpp
    widgets/wyntitlebar.cpp
    widgets/wyntitlebar.h
    widgets/wynwidget.cpp
    widgets/wynwidget.h
    widgets/wynwindow.cpp
    widgets/wynwindow.h
)
