/*
 * Finds a process's window by walking the display's window tree from the root, then posts a close
 * request to it as a client message. A window qualifies when its process id property matches, it
 * lists the delete protocol and it is viewable. The search and the message share one display
 * connection, opened and closed within the call.
 */
#include "WindowManagerClose.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace roadrun {
namespace {

// A window manager offers a close button only on a window that is shown: the process may hold
// hidden top-level windows of its libraries too.
bool Shown(Display* d, Window w) {
    XWindowAttributes a;
    // IsViewable also requires every ancestor to be mapped, so a mapped window inside an unmapped
    // frame does not count.
    return XGetWindowAttributes(d, w, &a) && a.map_state == IsViewable;
}

bool OwnedBy(Display* d, Window w, Atom pidAtom, pid_t pid) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(d, w, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &count,
                           &after, &data) != Success)
        return false;
    // Xlib hands back format 32 items as unsigned longs, even where a long has 64 bits, hence the
    // cast. A window without the property still yields Success, but with format 0 and no items.
    const bool owned = data && format == 32 && count == 1 &&
                       static_cast<pid_t>(*reinterpret_cast<unsigned long*>(data)) == pid;
    if (data)
        XFree(data);
    return owned;
}

bool TakesDelete(Display* d, Window w, Atom deleteAtom) {
    Atom* protocols = nullptr;
    int count = 0;
    if (!XGetWMProtocols(d, w, &protocols, &count))
        return false;
    bool takes = false;
    for (int i = 0; i < count; ++i)
        takes = takes || protocols[i] == deleteAtom;
    XFree(protocols);
    return takes;
}

// Depth-first over the tree below w: the first window of the process that takes the protocol.
Window Find(Display* d, Window w, Atom pidAtom, Atom deleteAtom, pid_t pid, int depth) {
    if (OwnedBy(d, w, pidAtom, pid) && TakesDelete(d, w, deleteAtom) && Shown(d, w))
        return w;
    // The root is depth 0, so windows at depth 5 are still tested but their children are not
    // searched.
    if (depth > 4)
        return 0;
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int n = 0;
    if (!XQueryTree(d, w, &root, &parent, &children, &n))
        return 0;
    Window found = 0;
    for (unsigned int i = 0; i < n && !found; ++i)
        found = Find(d, children[i], pidAtom, deleteAtom, pid, depth + 1);
    if (children)
        XFree(children);
    return found;
}

}  // namespace

bool AskWindowToClose(pid_t pid) {
    Display* d = XOpenDisplay(nullptr);
    if (!d)
        return false;
    const Atom pidAtom = XInternAtom(d, "_NET_WM_PID", False);
    const Atom protocolsAtom = XInternAtom(d, "WM_PROTOCOLS", False);
    const Atom deleteAtom = XInternAtom(d, "WM_DELETE_WINDOW", False);
    const Window w = Find(d, DefaultRootWindow(d), pidAtom, deleteAtom, pid, 0);
    if (w) {
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = w;
        e.xclient.message_type = protocolsAtom;
        e.xclient.format = 32;
        e.xclient.data.l[0] = static_cast<long>(deleteAtom);
        e.xclient.data.l[1] = CurrentTime;
        // With an empty event mask the server delivers the event to the client that created the
        // window.
        XSendEvent(d, w, False, NoEventMask, &e);
        XSync(d, False);
    }
    XCloseDisplay(d);
    return w != 0;
}

}  // namespace roadrun
