#include "gui/win32/main_window.h"

#include "gui/shared/fatal_error.h"
#include "gui/win32/app_icon.h"
#include "gui/win32/control_timer.h"
#include "gui/win32/group_box.h"
#include "gui/win32/hyperlink_box.h"
#include "gui/win32/label.h"
#include "gui/win32/push_button.h"
#include "gui/win32/window_class.h"

#include <string>
#include <unordered_set>
#include <vector>

namespace gui::win32 {

namespace {

constexpr char kClassName[] = "SfxMainWindow";
// Fixed single frame with caption bar, system menu (close box) and minimise
// box: no sizing border, no maximise box.
constexpr DWORD kFrameStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;

[[noreturn]] void cannot_build(const char* why, const Control& control) {
    shared::fatal_error(std::string("cannot build the window: ") + why + " (" + control.name + ")");
}

// The program's icon resource at one size.
HICON load_icon(int metric) {
    const int size = GetSystemMetrics(metric);
    return static_cast<HICON>(
        LoadImageA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(SFX_APP_ICON), IMAGE_ICON, size, size, 0));
}

// Whatever is not left, right or up counts as down, so callers pass arrow keys only.
shared::Arrow arrow_of(WPARAM key) {
    using shared::Arrow;
    return key == VK_LEFT ? Arrow::Left : key == VK_RIGHT ? Arrow::Right : key == VK_UP ? Arrow::Up : Arrow::Down;
}

}  // namespace

void MainWindow::register_class() {
    register_window_class(kClassName, object_procedure<MainWindow>, LoadCursor(nullptr, IDC_ARROW),
                          load_icon(SM_CXICON), load_icon(SM_CXSMICON));
}

MainWindow::MainWindow(const WindowDescription& description)
    : id_(description.id),
      tab_order_(description.tab_order),
      arrow_keys_(description.arrow_grid),
      focus_kept_(description.first_focus) {
    // Centred on the primary screen by the outer size, frame included.
    const int left = (GetSystemMetrics(SM_CXSCREEN) - description.outer_width) / 2;
    // On a screen 1080 high, a window 480 high gets top = 300.
    const int top = (GetSystemMetrics(SM_CYSCREEN) - description.outer_height) / 2;
    window_ = create_owned_window(kClassName, description.title.c_str(), kFrameStyle, left, top,
                                  description.outer_width, description.outer_height, nullptr, this);
    if (window_ == nullptr) shared::fatal_error("cannot build the window: the system refused the main window");

    create_controls(description);
    // Putting each at the bottom in list order leaves the first listed on
    // top of its siblings.
    for (const Control& control : description.controls) {
        // create_controls() has stored an object for every listed control, so this lookup finds no
        // empty entry; timers have no window and are passed over.
        if (HWND child = controls_[control.id]->window())
            SetWindowPos(child, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    }
    // A timer in the Tab order also ends the program here, since it has no window to take the
    // focus.
    for (std::uint32_t id : tab_order_)
        if (control(id) == nullptr || control(id)->window() == nullptr)
            shared::fatal_error("cannot build the window: the Tab order names no such control");
    // Shown only once the controls exist: activation runs handle(), which looks for focus_kept_
    // among them.
    ShowWindow(window_, SW_SHOWNORMAL);
    UpdateWindow(window_);
    focus(focus_kept_);
    shared::set_open_window(this);
}

void MainWindow::create_controls(const WindowDescription& description) {
    std::unordered_set<std::uint32_t> ids;
    std::vector<const Control*> waiting;
    for (const Control& control : description.controls) {
        // Checked for the whole list before anything is created; a repeated identifier would
        // otherwise replace the first control's object in controls_.
        if (!ids.insert(control.id).second) cannot_build("identifier used twice", control);
        waiting.push_back(&control);
    }
    // A parent may come later in the list than its children (分组框1 after
    // its buttons): each round creates the controls whose parent exists.
    while (!waiting.empty()) {
        std::vector<const Control*> later;
        for (const Control* control : waiting) {
            HWND parent = window_;
            // A timer always belongs to the main window, whatever parent it names, so it never
            // waits.
            if (control->parent != id_ && control->kind != Kind::Timer) {
                const ControlObject* parent_control = this->control(control->parent);
                parent = parent_control != nullptr ? parent_control->window() : nullptr;
            }
            if (parent == nullptr) {
                later.push_back(control);
                continue;
            }
            controls_[control->id] = create(*control, parent);
        }
        // A round that created nothing would repeat forever. This happens when a parent is not
        // listed, is a timer, or when controls name each other as parents.
        if (later.size() == waiting.size()) cannot_build("no such parent", *later.front());
        waiting = std::move(later);
    }
}

// An identifier with no control or no window, such as 0, leaves the focus where it is.
void MainWindow::focus(std::uint32_t id) const {
    if (const ControlObject* object = control(id); object != nullptr && object->window() != nullptr)
        SetFocus(object->window());
}

std::uint32_t MainWindow::focused_control() const {
    // The null test in the loop matters: a timer's window is null too, so without it a missing
    // focus would match a timer.
    HWND focused = GetFocus();
    for (const auto& [id, object] : controls_)
        if (focused != nullptr && object->window() == focused) return id;
    return 0;
}

void MainWindow::activate() const {
    SetForegroundWindow(window_);
    SetActiveWindow(window_);
}

bool MainWindow::take_key(const MSG& message) {
    if (message.message != WM_KEYDOWN || (message.hwnd != window_ && !IsChild(window_, message.hwnd))) return false;
    const bool repeated = (message.lParam & (1 << 30)) != 0;  // the key was down already
    switch (message.wParam) {
    case VK_ESCAPE:  // whichever control has the focus: what the close box does
        PostMessageA(window_, WM_CLOSE, 0, 0);
        return true;
    case VK_TAB:
        if (GetKeyState(VK_CONTROL) < 0 || GetKeyState(VK_MENU) < 0) return false;
        focus(shared::next_in_tab_order(tab_order_, focused_control(), GetKeyState(VK_SHIFT) < 0));
        return true;
    case VK_LEFT:
    case VK_RIGHT:
    case VK_UP:
    case VK_DOWN: focus(arrow_keys_.move(focused_control(), arrow_of(message.wParam))); return true;
    case VK_RETURN:
        if (const auto* button = dynamic_cast<const PushButton*>(control(focused_control()))) {
            if (!repeated) button->press();  // held down, the key presses once, as Space does
            return true;
        }
        return false;
    default: return false;
    }
}

// The body runs before the members are destroyed, so the window is withdrawn while controls_ is
// still intact.
MainWindow::~MainWindow() { shared::forget_window(this); }

// Null both for an unknown identifier and for a control of another kind.
shared::LabelSettings* MainWindow::label(std::uint32_t id) const { return dynamic_cast<Label*>(control(id)); }

shared::TimerSettings* MainWindow::timer(std::uint32_t id) const { return dynamic_cast<ControlTimer*>(control(id)); }

ControlObject* MainWindow::control(std::uint32_t id) const {
    const auto found = controls_.find(id);
    return found == controls_.end() ? nullptr : found->second.get();
}

std::unique_ptr<ControlObject> MainWindow::create(const Control& control, HWND parent) {
    std::unique_ptr<ControlObject> object;
    switch (control.kind) {
    case Kind::Timer: return std::make_unique<ControlTimer>(window_, control.id, control.period_ms, control.handler);
    case Kind::GroupBox: object = std::make_unique<GroupBox>(parent, control); break;
    case Kind::Label: object = std::make_unique<Label>(parent, control); break;
    case Kind::Button: object = std::make_unique<PushButton>(parent, control); break;
    case Kind::HyperLinker: object = std::make_unique<HyperlinkBox>(parent, control); break;
    }
    if (object == nullptr || object->window() == nullptr) cannot_build("the system refused the control", control);
    return object;
}

LRESULT MainWindow::handle(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (PushButton::parent_message(message, wparam, lparam)) return 0;
    switch (message) {
    case WM_TIMER:
        if (const auto* timer = dynamic_cast<const ControlTimer*>(control(static_cast<std::uint32_t>(wparam))))
            timer->tick();
        return 0;
    case WM_ACTIVATE:
        // Not the default handling, which would give the focus to the window
        // itself and leave the keys with no control.
        if (LOWORD(wparam) == WA_INACTIVE) {
            if (const std::uint32_t focused = focused_control(); focused != 0) focus_kept_ = focused;
        } else {
            focus(focus_kept_);
        }
        return 0;
    case WM_SETFOCUS: focus(focus_kept_); return 0;
    case WM_DESTROY:  // the program's only window: its end is the loop's end
        PostQuitMessage(0);
        return 0;
    default: return DefWindowProcA(window, message, wparam, lparam);
    }
}

}  // namespace gui::win32
