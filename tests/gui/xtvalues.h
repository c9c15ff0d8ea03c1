// Typed reads of widget resources. Xt copies a resource by its own size, so
// reading a Pixel (8 bytes here) into an int, or a Dimension (2 bytes) into
// an int, gives a wrong value; each read here checks that the widget has
// the resource at exactly the size of the type asked for.
//
//   Pixel bg = zqgui::xtPixel(w, XmNbackground);
//   Dimension h = zqgui::xtGet<Dimension>(w, XmNheight);
#pragma once

// GoogleTest comes before the X headers, whose macros (None, Bool) it would meet.
#include <gtest/gtest.h>

#include <X11/Intrinsic.h>
#include <X11/StringDefs.h>

#include <cstring>
#include <string>

namespace zqgui {

// The resource's size on the widget (its class's or its parent's
// constraint resources); 0 when it has none of that name.
inline Cardinal resourceSize(Widget w, const char* resource) {
  auto find = [resource](XtResourceList list, Cardinal n) -> Cardinal {
    Cardinal size = 0;
    for (Cardinal i = 0; i < n && !size; i++)
      if (std::strcmp(list[i].resource_name, resource) == 0) size = list[i].resource_size;
    XtFree(reinterpret_cast<char*>(list));
    return size;
  };
  XtResourceList list = nullptr;
  Cardinal n = 0;
  XtGetResourceList(XtClass(w), &list, &n);
  Cardinal size = find(list, n);
  if (!size && XtParent(w)) {
    list = nullptr;
    n = 0;
    XtGetConstraintResourceList(XtClass(XtParent(w)), &list, &n);
    size = find(list, n);
  }
  return size;
}

template <class T>
T xtGet(Widget w, const char* resource) {
  T value{};
  Cardinal size = resourceSize(w, resource);
  if (size != sizeof(T)) {
    ADD_FAILURE() << "resource " << resource << " of " << XtName(w) << " has size " << size << ", read as "
                  << sizeof(T);
    return value;
  }
  XtVaGetValues(w, resource, &value, nullptr);
  return value;
}

inline Pixel xtPixel(Widget w, const char* r) { return xtGet<Pixel>(w, r); }
inline Pixmap xtPixmap(Widget w, const char* r) { return xtGet<Pixmap>(w, r); }
inline Window xtWindow(Widget w, const char* r) { return xtGet<Window>(w, r); }
inline Dimension xtDimension(Widget w, const char* r) { return xtGet<Dimension>(w, r); }
inline Position xtPosition(Widget w, const char* r) { return xtGet<Position>(w, r); }
inline Boolean xtBoolean(Widget w, const char* r) { return xtGet<Boolean>(w, r); }
inline unsigned char xtUChar(Widget w, const char* r) { return xtGet<unsigned char>(w, r); }
inline int xtInt(Widget w, const char* r) { return xtGet<int>(w, r); }
inline Widget xtWidget(Widget w, const char* r) { return xtGet<Widget>(w, r); }

// The widget that name reaches from root (XtNameToWidget), with a failure
// when there is none.
inline Widget named(Widget root, const char* name) {
  Widget w = XtNameToWidget(root, name);
  if (!w) ADD_FAILURE() << "no widget " << name << " under " << XtName(root);
  return w;
}

}  // namespace zqgui
