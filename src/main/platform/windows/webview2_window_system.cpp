// The Windows backend of the window system: a Win32 window holding a WebView2 controller. The page is
// answered from the embedded assets under the application's own origin, page messages arrive through
// chrome.webview.postMessage, and everything else (other origins, new windows) is refused.
#include <windows.h>
#include <objidl.h>
#include <shlobj.h>
#include <shobjidl.h>
#include <shlwapi.h>
#include <wrl/client.h>

#include <WebView2.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

#include "bridge/page_bridge.h"
#include "download_names.h"
#include "platform/main_thread_wait.h"
#include "platform/window_system.h"
#include "platform/windows/wide_text.h"
#include "web_origin.h"

namespace maculon {
namespace {

using Microsoft::WRL::ComPtr;

// The application's own origin: requests under it are answered from the embedded assets and never
// reach the network.
constexpr std::string_view kOrigin = "https://maculon.localhost";
// The name under which the window class is registered and the window created.
constexpr wchar_t kWindowClass[] = L"Maculon";
// A message in the application's private WM_APP range whose lparam carries a heap-allocated task
// posted by on_main_thread.
constexpr UINT kRunTask = WM_APP + 1;
// The resource id of the icon loaded for the window class.
constexpr int kIconResource = 1;

// A COM object for one WebView2 handler interface, whose one method Invoke runs a function.
template <typename Interface, typename Method = decltype(&Interface::Invoke)>
class Handler;

// Deduces the parameter types from the type of Interface::Invoke, so one template serves every
// WebView2 handler interface.
template <typename Interface, typename... Args>
class Handler<Interface, HRESULT (STDMETHODCALLTYPE Interface::*)(Args...)> final : public Interface {
 public:
  Handler(const IID& id, std::function<HRESULT(Args...)> invoke) : id_(id), invoke_(std::move(invoke)) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** object) override {
    // Answers only IUnknown and the interface id given at construction, nulling the out pointer
    // for any other.
    if (!IsEqualIID(id, IID_IUnknown) && !IsEqualIID(id, id_)) {
      *object = nullptr;
      return E_NOINTERFACE;
    }
    *object = static_cast<Interface*>(this);
    AddRef();
    return S_OK;
  }
  // Interlocked counting, since references may be taken and dropped on more than one thread.
  ULONG STDMETHODCALLTYPE AddRef() override { return InterlockedIncrement(&references_); }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = InterlockedDecrement(&references_);
    if (left == 0) delete this;
    return left;
  }
  // No exception may cross back into the web view.
  HRESULT STDMETHODCALLTYPE Invoke(Args... args) override {
    try {
      // Any exception is turned into E_FAIL, and the web view sees only the HRESULT.
      return invoke_(args...);
    } catch (...) {
      return E_FAIL;
    }
  }

 private:
  // Private, so the object is destroyed only through Release.
  ~Handler() = default;
  const IID& id_;
  // Starts at 1 for the reference handed to `handler`, which attaches it without an extra AddRef.
  LONG references_ = 1;
  std::function<HRESULT(Args...)> invoke_;
};

template <typename Interface, typename Function>
ComPtr<Interface> handler(const IID& id, Function function) {
  ComPtr<Interface> object;
  // Attach takes over the initial reference, so the returned pointer is the only owner until
  // WebView2 adds its own.
  object.Attach(new Handler<Interface>(id, std::move(function)));
  return object;
}

// A text WebView2 hands out, freed with CoTaskMemFree.
std::wstring take(LPWSTR text) {
  // A null text yields an empty string; CoTaskMemFree accepts null as well.
  std::wstring copy = text != nullptr ? text : L"";
  CoTaskMemFree(text);
  return copy;
}

std::filesystem::path known_folder(REFKNOWNFOLDERID id) {
  PWSTR path = nullptr;
  // KF_FLAG_CREATE creates the folder when it does not exist yet; on failure the output is freed
  // before throwing.
  if (FAILED(SHGetKnownFolderPath(id, KF_FLAG_CREATE, nullptr, &path))) {
    CoTaskMemFree(path);
    throw std::runtime_error("a folder of the user's profile cannot be found");
  }
  return std::filesystem::path(take(path));
}

bool is_own(const std::wstring& uri) { return origin_of(narrow(uri)) == kOrigin; }

// Turns a failed HRESULT into an exception, e.g. E_FAIL while creating a dialog gives "creating a
// file dialog failed (0x80004005)".
void check(HRESULT result, const char* what) {
  if (FAILED(result)) {
    char code[16];
    std::snprintf(code, sizeof code, "0x%08lx", static_cast<unsigned long>(result));
    throw std::runtime_error(std::string(what) + " failed (" + code + ")");
  }
}

// Without the WebView2 runtime the program cannot show its page: say so and do not start.
void require_runtime(HRESULT result) {
  // Only a missing runtime is handled here; any other result returns so that `check` can report
  // it.
  if (result != HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)) return;
  MessageBoxW(nullptr,
              L"The Microsoft Edge WebView2 runtime was not found on this computer. Maculon needs it to show its "
              L"window: please install the WebView2 runtime, then start Maculon again.",
              L"Error", MB_OK | MB_ICONERROR);
  throw std::runtime_error("the WebView2 runtime was not found");
}

class WebView2WindowSystem final : public WindowSystem {
 public:
  void run(const AppContext& context, const CommandRouter& router) override {
    // Kept for the window procedure and the handlers, so the context must outlive `run`.
    context_ = &context;
    // The bridge is built before any window exists and reaches the page only through these two
    // primitives, both of which work on the main thread.
    bridge_.emplace(router, context.window.label, std::string(kOrigin),
                    PagePrimitives{
                        .evaluate = [this](const std::string& script) { evaluate(script); },
                        .post_to_main_thread = [this](std::function<void()> task) { on_main_thread(std::move(task)); },
                    });
    // The window, the web view and the file dialogs all live on this thread, in a single-threaded
    // apartment.
    check(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), "starting COM");
    LPWSTR version = nullptr;
    const HRESULT found = GetAvailableCoreWebView2BrowserVersionString(nullptr, &version);
    CoTaskMemFree(version);
    // A call that succeeds yet yields no version is taken as no runtime installed, so the message
    // box appears; the version text itself is freed unread.
    require_runtime(version == nullptr && SUCCEEDED(found) ? HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND) : found);

    create_window();
    const std::filesystem::path data = application_data_folder(context.identity.identifier);
    // Creation is asynchronous: the completion runs on_environment from within the message loop
    // below, which in turn creates the controller and then calls on_controller.
    check(CreateCoreWebView2EnvironmentWithOptions(
              nullptr, data.c_str(), nullptr,
              handler<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(
                  IID_ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler,
                  [this](HRESULT result, ICoreWebView2Environment* environment) {
                    return on_environment(result, environment);
                  })
                  .Get()),
          "creating the web view's environment");

    MSG message;
    // Runs until WM_QUIT, posted at WM_DESTROY, makes GetMessageW return 0, or until it fails with
    // -1.
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    // The web view objects are released here, on the thread that created them, before any failure
    // is reported.
    controller_.Reset();
    web_view_.Reset();
    environment_.Reset();
    // A failure recorded by `fail` during setup surfaces to the caller only once the loop has
    // ended.
    if (!failure_.empty()) throw std::runtime_error(failure_);
  }

  void close() override {
    // The atomic handle is read once, so the test and the use see the same window; the posted
    // WM_CLOSE then runs the default close, which destroys the window.
    if (HWND window = window_) PostMessageW(window, WM_CLOSE, 0, 0);
  }

  std::optional<std::filesystem::path> choose_save_path(const SaveDialogTexts& texts, SavedFileKind kind) override {
    // The dialog must run on the main thread, so the calling thread waits; called on the main
    // thread itself, it would wait for a task that thread can never run.
    return wait_for_main_thread([this](std::function<void()> task) { on_main_thread(std::move(task)); },
                                [this, texts, kind] {
                                  // The texts and kind are captured by value, so the queued task
                                  // owns them until it runs.
                                  return run_file_dialog(CLSID_FileSaveDialog, texts.title, kind, &texts.suggested_name);
                                });
  }

  std::optional<std::filesystem::path> choose_open_path(const std::string& title) override {
    return wait_for_main_thread([this](std::function<void()> task) { on_main_thread(std::move(task)); },
                                [this, title] {
                                  // Open dialogs always filter for analysis files; a null
                                  // suggestion is what marks the dialog as an open one.
                                  return run_file_dialog(CLSID_FileOpenDialog, title, SavedFileKind::kAnalysis, nullptr);
                                });
  }

 private:
  // The system's file dialog over the window until the user chooses; on the main thread. A save
  // dialog (`suggested` given) asks before replacing a file, an open dialog takes existing files only.
  std::optional<std::filesystem::path> run_file_dialog(REFCLSID dialog_class, const std::string& title,
                                                       SavedFileKind kind, const std::string* suggested) {
    // Once the window is destroyed no dialog is shown and the answer is nothing.
    if (window_ == nullptr) return std::nullopt;
    ComPtr<IFileDialog> dialog;
    check(CoCreateInstance(dialog_class, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&dialog)), "creating a file dialog");
    const COMDLG_FILTERSPEC analysis{L"Maculon analysis (*.maculon)", L"*.maculon"};
    const COMDLG_FILTERSPEC image{L"PNG image (*.png)", L"*.png"};
    // Exactly one file type is offered: analysis files for kAnalysis, PNG images for any other
    // kind.
    dialog->SetFileTypes(1, kind == SavedFileKind::kAnalysis ? &analysis : &image);
    dialog->SetDefaultExtension(kind == SavedFileKind::kAnalysis ? L"maculon" : L"png");
    dialog->SetTitle(widen(title).c_str());
    // Only the file-name part of the suggestion is used, e.g. "out/chart.png" gives "chart.png".
    if (suggested != nullptr) dialog->SetFileName(std::filesystem::path(widen(*suggested)).filename().c_str());
    FILEOPENDIALOGOPTIONS options = 0;
    dialog->GetOptions(&options);
    // Keeps the dialog's default options; FOS_FORCEFILESYSTEM ensures the result has a file-system
    // path for SIGDN_FILESYSPATH below.
    dialog->SetOptions(options | FOS_FORCEFILESYSTEM | (suggested != nullptr ? FOS_OVERWRITEPROMPT : FOS_FILEMUSTEXIST));
    // Any result other than S_OK, not only the user's cancel, yields nothing.
    if (dialog->Show(window_) != S_OK) return std::nullopt;  // cancelled
    ComPtr<IShellItem> item;
    PWSTR path = nullptr;
    if (FAILED(dialog->GetResult(&item)) || FAILED(item->GetDisplayName(SIGDN_FILESYSPATH, &path))) {
      CoTaskMemFree(path);
      return std::nullopt;
    }
    return std::filesystem::path(take(path));
  }

  void create_window() {
    HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof window_class;
    window_class.lpfnWndProc = &WebView2WindowSystem::window_procedure;
    window_class.hInstance = instance;
    window_class.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(kIconResource));
    window_class.hIconSm = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(kIconResource), IMAGE_ICON,
                                                         GetSystemMetrics(SM_CXSMICON),
                                                         GetSystemMetrics(SM_CYSMICON), LR_DEFAULTCOLOR));
    window_class.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // the arrow
    window_class.lpszClassName = kWindowClass;
    // RegisterClassExW fails for a class already registered in the process, so the window can be
    // set up once per process.
    if (RegisterClassExW(&window_class) == 0) throw std::runtime_error("cannot register the window class");

    // The starting size uses the system DPI, since the window and its own DPI do not exist yet.
    const RECT outer = outer_size(context_->window.width, context_->window.height, GetDpiForSystem());
    window_ = CreateWindowExW(0, kWindowClass, widen(context_->window.title).c_str(), WS_OVERLAPPEDWINDOW,
                              CW_USEDEFAULT, CW_USEDEFAULT, outer.right - outer.left, outer.bottom - outer.top,
                              nullptr, nullptr, instance, this);
    if (window_ == nullptr) throw std::runtime_error("cannot create the window");
    ShowWindow(window_, SW_SHOWDEFAULT);
    SetForegroundWindow(window_);
  }

  // The window's outer size for an inner size in device-independent pixels.
  static RECT outer_size(int width, int height, UINT dpi) {
    // Scales from 96 DPI to `dpi`, e.g. a width of 800 at 144 DPI becomes 1200, then grows the
    // rectangle by the frame and caption.
    RECT rect{0, 0, MulDiv(width, static_cast<int>(dpi), USER_DEFAULT_SCREEN_DPI),
              MulDiv(height, static_cast<int>(dpi), USER_DEFAULT_SCREEN_DPI)};
    AdjustWindowRectExForDpi(&rect, WS_OVERLAPPEDWINDOW, FALSE, 0, dpi);
    return rect;
  }

  static LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    // Links the window to its object; messages arriving before this find no object and get default
    // handling.
    if (message == WM_NCCREATE) {
      SetWindowLongPtrW(window, GWLP_USERDATA,
                        reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTW*>(lparam)->lpCreateParams));
    }
    auto* self = reinterpret_cast<WebView2WindowSystem*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (self == nullptr) return DefWindowProcW(window, message, wparam, lparam);
    switch (message) {
      case WM_SIZE:
        // The web view is hidden while minimized, then resized to the new client area.
        if (self->controller_) self->controller_->put_IsVisible(wparam != SIZE_MINIMIZED);
        self->fit_web_view();
        return 0;
      case WM_MOVE:
        // Lets the controller know the window moved, since it sits in the window's client area.
        if (self->controller_) self->controller_->NotifyParentWindowPositionChanged();
        return 0;
      case WM_GETMINMAXINFO: {
        const RECT minimum =
            outer_size(self->context_->window.min_width, self->context_->window.min_height, GetDpiForWindow(window));
        auto* limits = reinterpret_cast<MINMAXINFO*>(lparam);
        limits->ptMinTrackSize = {minimum.right - minimum.left, minimum.bottom - minimum.top};
        return 0;
      }
      case WM_DPICHANGED: {
        // lparam holds the size and place Windows proposes for the new DPI; applying it sends
        // WM_SIZE, which refits the web view.
        const RECT* suggested = reinterpret_cast<const RECT*>(lparam);
        SetWindowPos(window, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                     suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
        return 0;
      }
      case kRunTask: {
        // Takes back ownership of the task allocated by on_main_thread, so it is freed once it has
        // run.
        std::unique_ptr<std::function<void()>> task(reinterpret_cast<std::function<void()>*>(lparam));
        (*task)();
        return 0;
      }
      case WM_DESTROY:
        // Cleared first, so close, on_main_thread, run_file_dialog and fail stop using the handle.
        self->window_ = nullptr;
        PostQuitMessage(0);
        return 0;
      default:
        return DefWindowProcW(window, message, wparam, lparam);
    }
  }

  // Runs `task` on the main thread, the only thread that may touch the window and the web view.
  void on_main_thread(std::function<void()> task) {
    auto* posted = new std::function<void()>(std::move(task));
    HWND window = window_;
    // When the window is gone or the post fails, the task is freed unrun; a waiting
    // wait_for_main_thread then gets std::future_error from its broken promise.
    if (window == nullptr || !PostMessageW(window, kRunTask, 0, reinterpret_cast<LPARAM>(posted))) delete posted;
  }

  void fit_web_view() {
    // WM_SIZE arrives before the controller exists, when there is nothing to fit yet.
    if (!controller_) return;
    RECT bounds;
    GetClientRect(window_, &bounds);
    controller_->put_Bounds(bounds);
  }

  // Ends the event loop; `run` then reports `failure`.
  void fail(const std::string& failure) {
    failure_ = failure;
    // Destroying the window posts WM_QUIT, which ends the message loop in `run`.
    if (window_ != nullptr) DestroyWindow(window_);
  }

  HRESULT on_environment(HRESULT result, ICoreWebView2Environment* environment) {
    try {
      // Checked before the generic check, so a missing runtime still brings the message box.
      require_runtime(result);
      check(result, "creating the web view's environment");
      environment_ = environment;
      check(environment_->CreateCoreWebView2Controller(
                window_, handler<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>(
                             IID_ICoreWebView2CreateCoreWebView2ControllerCompletedHandler,
                             [this](HRESULT created, ICoreWebView2Controller* controller) {
                               return on_controller(created, controller);
                             })
                             .Get()),
            "creating the web view");
    } catch (const std::exception& error) {
      fail(error.what());
    }
    // Failures go through `fail`, so the completion always reports success back to WebView2.
    return S_OK;
  }

  HRESULT on_controller(HRESULT result, ICoreWebView2Controller* controller) {
    try {
      check(result, "creating the web view");
      // Stored before anything else, so WM_SIZE and fit_web_view can use the controller from here
      // on.
      controller_ = controller;
      check(controller_->get_CoreWebView2(&web_view_), "creating the web view");
      configure_settings();
      // All handlers are installed before Navigate, so the very first request and document are
      // already served, bridged and guarded.
      serve_assets();
      connect_bridge();
      refuse_other_destinations();
      handle_downloads();
      fit_web_view();
      controller_->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
      check(web_view_->Navigate(widen(std::string(kOrigin) + "/" + context_->window.start_document).c_str()),
            "opening the page");
    } catch (const std::exception& error) {
      fail(error.what());
    }
    return S_OK;
  }

  void configure_settings() {
    ComPtr<ICoreWebView2Settings> settings;
    check(web_view_->get_Settings(&settings), "reading the web view's settings");
    // Developer tools and host objects are off; web messages stay on because the bridge depends on
    // them.
    settings->put_AreDevToolsEnabled(FALSE);
    settings->put_AreHostObjectsAllowed(FALSE);
    settings->put_IsWebMessageEnabled(TRUE);
    settings->put_IsStatusBarEnabled(FALSE);
    // The browser's own keys (reload, find, print) would act on the page behind the interface's back.
    ComPtr<ICoreWebView2Settings3> keys;
    // Accelerator keys are switched off only where the runtime offers ICoreWebView2Settings3;
    // elsewhere they stay as they are.
    if (SUCCEEDED(settings->QueryInterface(IID_ICoreWebView2Settings3, reinterpret_cast<void**>(keys.GetAddressOf())))) {
      keys->put_AreBrowserAcceleratorKeysEnabled(FALSE);
    }
  }

  // Every request under the application's origin is answered from the embedded assets, never from
  // files; the page document carries the content security policy.
  void serve_assets() {
    // Without this filter WebResourceRequested would not fire for the origin's requests.
    check(web_view_->AddWebResourceRequestedFilter(widen(std::string(kOrigin) + "/*").c_str(),
                                                   COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL),
          "serving the page");
    EventRegistrationToken token;
    check(web_view_->add_WebResourceRequested(
              handler<ICoreWebView2WebResourceRequestedEventHandler>(
                  IID_ICoreWebView2WebResourceRequestedEventHandler,
                  [this](ICoreWebView2*, ICoreWebView2WebResourceRequestedEventArgs* args) {
                    ComPtr<ICoreWebView2WebResourceRequest> request;
                    LPWSTR uri = nullptr;
                    // A request whose address cannot be read is left to the web view's default
                    // handling.
                    if (FAILED(args->get_Request(&request)) || FAILED(request->get_Uri(&uri))) return S_OK;
                    ComPtr<ICoreWebView2WebResourceResponse> response = answer(take(uri));
                    // No response, for another origin or a failed creation, leaves the request to
                    // the web view.
                    if (response) args->put_Response(response.Get());
                    return S_OK;
                  })
                  .Get(),
              &token),
          "serving the page");
  }

  ComPtr<ICoreWebView2WebResourceResponse> answer(const std::wstring& uri) {
    ComPtr<ICoreWebView2WebResourceResponse> response;
    if (!is_own(uri)) return response;
    const std::string address = narrow(uri);
    const size_t path_start = address.find('/', address.find("://") + 3);
    const std::string path = path_start == std::string::npos
                                 ? "/"
                                 : address.substr(path_start, address.find_first_of("?#", path_start) - path_start);
    const std::optional<ServedAsset> asset = context_->assets.serve(path);
    if (!asset) {
      // An unknown asset gets a 404 with no body and no headers.
      environment_->CreateWebResourceResponse(nullptr, 404, L"Not Found", L"", &response);
      return response;
    }
    ComPtr<IStream> content;
    // SHCreateMemStream makes its own copy of the bytes, and Attach takes the stream's single
    // reference.
    content.Attach(SHCreateMemStream(reinterpret_cast<const BYTE*>(asset->bytes.data()),
                                     static_cast<UINT>(asset->bytes.size())));
    std::string headers = "Content-Type: " + asset->content_type;
    // Only the page document carries the policy; headers are separated by CRLF.
    if (asset->is_page_document) headers += "\r\nContent-Security-Policy: " + context_->content_security_policy;
    environment_->CreateWebResourceResponse(content.Get(), 200, L"OK", widen(headers).c_str(), &response);
    return response;
  }

  // Page calls arrive as web messages, which the bridge answers only for the application's own page.
  void connect_bridge() {
    // The bridge script is given a JavaScript expression that sends text through
    // chrome.webview.postMessage where that exists.
    const std::string script =
        page_bridge_script("window.chrome?.webview && ((text) => window.chrome.webview.postMessage(text))");
    // Injected into every document as it is created, before the page's own scripts run.
    check(web_view_->AddScriptToExecuteOnDocumentCreated(widen(script).c_str(), nullptr), "installing the bridge");
    EventRegistrationToken token;
    check(web_view_->add_WebMessageReceived(
              handler<ICoreWebView2WebMessageReceivedEventHandler>(
                  IID_ICoreWebView2WebMessageReceivedEventHandler,
                  [this](ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs* args) {
                    LPWSTR source = nullptr;
                    LPWSTR message = nullptr;
                    // The source is the sending document's address, passed on so the bridge can
                    // judge it; when either read fails the message is dropped and the source
                    // freed.
                    if (SUCCEEDED(args->get_Source(&source)) && SUCCEEDED(args->TryGetWebMessageAsString(&message))) {
                      bridge_->receive(narrow(take(source)), narrow(take(message)));
                    } else {
                      CoTaskMemFree(source);
                    }
                    return S_OK;
                  })
                  .Get(),
              &token),
          "installing the bridge");
  }

  void evaluate(const std::string& script) {
    // Scripts arriving before the web view exists are dropped; no completion handler is given, so
    // results are discarded.
    if (web_view_) web_view_->ExecuteScript(widen(script).c_str(), nullptr);
  }

  // The page stays on its own origin: no navigation elsewhere, no new windows; the page closing
  // itself closes the window.
  void refuse_other_destinations() {
    EventRegistrationToken token;
    check(web_view_->add_NavigationStarting(
              handler<ICoreWebView2NavigationStartingEventHandler>(
                  IID_ICoreWebView2NavigationStartingEventHandler,
                  [](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) {
                    LPWSTR uri = nullptr;
                    // A navigation whose address cannot be read is treated as foreign and
                    // cancelled.
                    if (FAILED(args->get_Uri(&uri)) || !is_own(take(uri))) args->put_Cancel(TRUE);
                    return S_OK;
                  })
                  .Get(),
              &token),
          "guarding navigation");
    check(web_view_->add_NewWindowRequested(
              handler<ICoreWebView2NewWindowRequestedEventHandler>(
                  IID_ICoreWebView2NewWindowRequestedEventHandler,
                  [](ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs* args) {
                    args->put_Handled(TRUE);  // and no window given: nothing opens
                    return S_OK;
                  })
                  .Get(),
              &token),
          "guarding navigation");
    check(web_view_->add_WindowCloseRequested(handler<ICoreWebView2WindowCloseRequestedEventHandler>(
                                                  IID_ICoreWebView2WindowCloseRequestedEventHandler,
                                                  [this](ICoreWebView2*, IUnknown*) {
                                                    // window.close() in the page ends in `close`, which
                                                    // posts WM_CLOSE to the window.
                                                    close();
                                                    return S_OK;
                                                  })
                                                  .Get(),
                                              &token),
          "guarding navigation");
  }

  // Downloads go to the user's Downloads folder under a name no existing file has; one that cannot be
  // saved there is cancelled, and the page is told.
  void handle_downloads() {
    // The download event exists only on ICoreWebView2_4; without it `check` throws, `fail` ends
    // the run and the window closes.
    ComPtr<ICoreWebView2_4> web_view;
    check(web_view_->QueryInterface(IID_ICoreWebView2_4, reinterpret_cast<void**>(web_view.GetAddressOf())),
          "handling downloads");
    EventRegistrationToken token;
    check(web_view->add_DownloadStarting(
              handler<ICoreWebView2DownloadStartingEventHandler>(
                  IID_ICoreWebView2DownloadStartingEventHandler,
                  [this](ICoreWebView2*, ICoreWebView2DownloadStartingEventArgs* args) {
                    LPWSTR suggested = nullptr;
                    // Without a suggested path the download is left to the web view's own
                    // handling.
                    if (FAILED(args->get_ResultFilePath(&suggested))) return S_OK;
                    std::string name;
                    std::string failure;
                    std::optional<std::filesystem::path> destination;
                    try {
                      // Only the file-name part of the suggested path is kept;
                      // choose_download_destination picks the place in Downloads and fills
                      // `failure` when it cannot.
                      name = narrow(std::filesystem::path(take(suggested)).filename().wstring());
                      destination = choose_download_destination(known_folder(FOLDERID_Downloads), name, failure);
                    } catch (const std::exception& error) {
                      failure = error.what();
                    }
                    // The page is notified with the name and the reason; the name is empty when
                    // the suggestion could not be read as a file name.
                    if (!destination) {
                      args->put_Cancel(TRUE);
                      bridge_->notify("download-failed", {{"fileName", name}, {"reason", failure}});
                      return S_OK;
                    }
                    args->put_ResultFilePath(destination->c_str());
                    // Marked handled, so the web view shows no download interface of its own.
                    args->put_Handled(TRUE);
                    return S_OK;
                  })
                  .Get(),
              &token),
          "handling downloads");
  }

  // Borrowed from `run`, never owned.
  const AppContext* context_ = nullptr;
  // Empty until `run` builds it, since it needs the router and the context.
  std::optional<PageBridge> bridge_;
  // Atomic because close and on_main_thread read it on other threads while the main thread sets
  // and clears it.
  std::atomic<HWND> window_ = nullptr;
  ComPtr<ICoreWebView2Environment> environment_;
  ComPtr<ICoreWebView2Controller> controller_;
  ComPtr<ICoreWebView2> web_view_;
  // Set by `fail` on the main thread and read only after the message loop has ended.
  std::string failure_;
};

}  // namespace

std::filesystem::path application_data_folder(const std::string& identifier) {
  // The user's local application data folder plus the identifier; WebView2 keeps its own user data
  // there too.
  return known_folder(FOLDERID_LocalAppData) / widen(identifier);
}

// The toolkit arguments are unused on this platform.
std::unique_ptr<WindowSystem> create_window_system(int&, char**&) { return std::make_unique<WebView2WindowSystem>(); }

}  // namespace maculon
