// The GTK 3 and WebKitGTK backend of the window system.
#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>

#include "bridge/page_bridge.h"
#include "download_names.h"
#include "navigation_policy.h"
#include "platform/gtk/render_nodes.h"
#include "platform/main_thread_wait.h"
#include "platform/window_system.h"

namespace maculon {
namespace {

// Runs `task` on the main thread, the only thread that may touch the window and the web view.
template <typename Task>
void on_main_thread(Task task) {
  // The task goes on the heap because it must outlive this call. GLib runs it once on the default
  // main context, at once when this thread can own that context, then calls the destroy function,
  // which deletes it.
  auto* heap_task = new Task(std::move(task));
  g_main_context_invoke_full(
      nullptr, G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<Task*>(data))();
        // G_SOURCE_REMOVE makes the call one-shot.
        return G_SOURCE_REMOVE;
      },
      heap_task, [](gpointer data) { delete static_cast<Task*>(data); });
}

// The file types the dialogs offer: analysis files, or PNG images.
void add_file_filter(GtkFileChooser* chooser, SavedFileKind kind) {
  // The filter starts floating, and adding it to the chooser gives the chooser ownership, so it is
  // not unreffed here.
  GtkFileFilter* filter = gtk_file_filter_new();
  if (kind == SavedFileKind::kAnalysis) {
    gtk_file_filter_set_name(filter, "Maculon analysis (*.maculon)");
    gtk_file_filter_add_pattern(filter, "*.maculon");
    // The MIME type lets the chooser also match analysis files whose detected type is known, not
    // only by the pattern.
    gtk_file_filter_add_mime_type(filter, "application/x-maculon-analysis");
  } else {
    gtk_file_filter_set_name(filter, "PNG image (*.png)");
    gtk_file_filter_add_pattern(filter, "*.png");
  }
  gtk_file_chooser_add_filter(chooser, filter);
}

// The name under which the page's messages reach the host: window.webkit.messageHandlers.maculon.
constexpr const char* kBridgeHandlerName = "maculon";

// What a download carries for the page to hear of its failure.
constexpr const char* kSuggestedNameKey = "maculon-suggested-name";
// Both keys are attached to a WebKitDownload with g_object_set_data_full in on_decide_destination
// and read back in on_download_failed.
constexpr const char* kFailureKey = "maculon-failure";

// Joins a base folder with the identifier: base "/data" and identifier "app" give "/data/app".
std::string application_directory(const char* base, const std::string& identifier) {
  return (std::filesystem::path(base) / identifier).string();
}

// Owns the one window and its web view. run builds them and blocks in gtk_main, and the static
// callbacks get this object as user data. close and the dialogs may be called from other threads
// and hop to the main thread first.
class GtkWindowSystem final : public WindowSystem {
 public:
  GtkWindowSystem(int& argc, char**& argv) {
    for (int i = 1; i < argc; ++i) automation_ |= std::string_view(argv[i]) == "--automation";
    // gtk_init_check consumes the options GTK knows from argc and argv. A missing display becomes
    // an exception.
    if (!gtk_init_check(&argc, &argv)) throw std::runtime_error("cannot open a display");
  }

  // Must run on the thread that initialised GTK, and `context` must outlive the window because the
  // callbacks keep a pointer to it. The bridge is made before the content manager whose handler
  // uses it, and the policy handler is connected before the first load.
  void run(const AppContext& context, const CommandRouter& router) override {
    context_ = &context;
    origin_ = std::string(kAssetScheme) + "://localhost";
    // on_bridge_message and on_download_failed dereference bridge_ without checking, so it is set
    // before any page exists.
    bridge_.emplace(router, context.window.label, origin_,
                    PagePrimitives{
                        .evaluate = [this](const std::string& script) { evaluate(script); },
                        .post_to_main_thread = [](std::function<void()> task) { on_main_thread(std::move(task)); },
                    });
    g_set_application_name(context.identity.name.c_str());
    WebKitWebContext* web_context = create_web_context();
    WebKitUserContentManager* content = create_bridge();
    // Automation control is passed here at construction, together with the web context and content
    // manager.
    web_view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context,
                                             "user-content-manager", content, "is-controlled-by-automation",
                                             automation_, nullptr));
    if (web_view_ == nullptr) throw std::runtime_error("cannot create the web view");
    WebKitSettings* settings = webkit_web_view_get_settings(web_view_);
    webkit_settings_set_javascript_can_access_clipboard(settings, TRUE);
    webkit_settings_set_enable_developer_extras(settings, FALSE);
    // Without a GPU, compositing draws through a software stand-in for one and delivers about one
    // frame a second, which holds every animation-frame callback of the page (a drag, a load) for up
    // to a second; drawing without compositing keeps the display's rate.
    if (!has_render_node("/dev/dri")) {
      webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    }

    window_ = create_window();
    gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(web_view_));
    // Connected before the first load, so the start document itself goes through
    // decide_navigation.
    g_signal_connect(web_view_, "decide-policy", G_CALLBACK(&GtkWindowSystem::on_decide_policy), this);
    // The page (or a WebDriver session) closing its view closes the window.
    g_signal_connect_swapped(web_view_, "close", G_CALLBACK(gtk_widget_destroy), window_);
    const std::string start = origin_ + "/" + context.window.start_document;
    webkit_web_view_load_uri(web_view_, start.c_str());
    gtk_widget_show_all(window_);
    gtk_widget_grab_focus(GTK_WIDGET(web_view_));
    // Blocks until on_window_destroyed calls gtk_main_quit. Only then are the references from
    // create_web_context and create_bridge dropped.
    gtk_main();
    g_object_unref(content);
    g_object_unref(web_context);
  }

  void close() override {
    // Safe to call from any thread. The destroy runs on the main thread, and a window already
    // destroyed is skipped because on_window_destroyed has cleared window_.
    on_main_thread([this] {
      if (window_ != nullptr) gtk_widget_destroy(window_);
    });
  }

  std::optional<std::filesystem::path> choose_save_path(const SaveDialogTexts& texts, SavedFileKind kind) override {
    // The dialog runs on the main thread through on_main_thread, and its result comes back to this
    // caller through wait_for_main_thread. texts and kind are captured by value, so the lambda
    // holds its own copies.
    return wait_for_main_thread(on_main_thread<std::function<void()>>, [this, texts, kind] {
      return run_file_dialog(texts.title, GTK_FILE_CHOOSER_ACTION_SAVE, kind, [&](GtkFileChooser* chooser) {
        gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
        // Only the file-name part of the suggestion is used: "a/b/report.maculon" becomes
        // "report.maculon", so a suggestion cannot choose the folder.
        gtk_file_chooser_set_current_name(chooser, std::filesystem::path(texts.suggested_name).filename().c_str());
      });
    });
  }

  std::optional<std::filesystem::path> choose_open_path(const std::string& title) override {
    return wait_for_main_thread(on_main_thread<std::function<void()>>, [this, title] {
      return run_file_dialog(title, GTK_FILE_CHOOSER_ACTION_OPEN, SavedFileKind::kAnalysis, [](GtkFileChooser*) {});
    });
  }

 private:
  // Shows the system's file dialog over the window until the user chooses; on the main thread.
  template <typename Prepare>
  std::optional<std::filesystem::path> run_file_dialog(const std::string& title, GtkFileChooserAction action,
                                                       SavedFileKind kind, Prepare prepare) {
    // Once the window is gone there is nothing to parent the dialog to, and the answer is no path.
    if (window_ == nullptr) return std::nullopt;
    GtkFileChooserNative* dialog = gtk_file_chooser_native_new(
        title.c_str(), GTK_WINDOW(window_), action, action == GTK_FILE_CHOOSER_ACTION_SAVE ? "_Save" : "_Open", "_Cancel");
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    add_file_filter(chooser, kind);
    prepare(chooser);
    std::optional<std::filesystem::path> chosen;
    // gtk_native_dialog_run runs its own loop until the user answers. Cancel or closing the dialog
    // leaves chosen empty.
    if (gtk_native_dialog_run(GTK_NATIVE_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT) {
      // The returned local path is newly allocated, or null when the choice has none. It is copied
      // and then freed.
      if (gchar* name = gtk_file_chooser_get_filename(chooser)) {
        chosen = std::filesystem::path(name);
        g_free(name);
      }
    }
    // The native dialog is a plain GObject held only here, so its one reference is dropped.
    g_object_unref(dialog);
    return chosen;
  }

  WebKitWebContext* create_web_context() {
    const std::string& identifier = context_->identity.identifier;
    // The persistent store (local storage) lives in the user's data folder, named after the application.
    WebKitWebsiteDataManager* data = webkit_website_data_manager_new(
        "base-data-directory", application_data_folder(identifier).c_str(),
        "base-cache-directory", application_directory(g_get_user_cache_dir(), identifier).c_str(), nullptr);
    // The new web context keeps the data manager, so this function's reference is released
    // straight after.
    WebKitWebContext* web_context = webkit_web_context_new_with_website_data_manager(data);
    g_object_unref(data);

    // No destroy notify is given, so this object must outlive the web context that calls
    // serve_asset with it.
    webkit_web_context_register_uri_scheme(web_context, kAssetScheme, &GtkWindowSystem::serve_asset, this, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(web_context);
    // Marked secure so pages on the scheme count as a secure context, and CORS-enabled so
    // cross-origin requests to it are allowed under CORS.
    webkit_security_manager_register_uri_scheme_as_secure(security, kAssetScheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kAssetScheme);

    g_signal_connect(web_context, "download-started", G_CALLBACK(&GtkWindowSystem::on_download_started), this);
    // Remote control is allowed only when --automation was among the arguments.
    if (automation_) {
      webkit_web_context_set_automation_allowed(web_context, TRUE);
      g_signal_connect(web_context, "automation-started", G_CALLBACK(&GtkWindowSystem::on_automation_started), this);
    }
    return web_context;
  }

  WebKitUserContentManager* create_bridge() {
    WebKitUserContentManager* content = webkit_user_content_manager_new();
    // The expression passed in evaluates to a function that posts text to the maculon handler, or
    // to a falsy value when the handler is missing.
    const std::string source = page_bridge_script(
        "window.webkit?.messageHandlers?.maculon && ((text) => window.webkit.messageHandlers.maculon.postMessage(text))");
    WebKitUserScript* script =
        webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);
    // Registering the handler creates window.webkit.messageHandlers.maculon. Its messages arrive
    // through the detailed signal connected below.
    webkit_user_content_manager_register_script_message_handler(content, kBridgeHandlerName);
    const std::string signal = std::string("script-message-received::") + kBridgeHandlerName;
    g_signal_connect(content, signal.c_str(), G_CALLBACK(&GtkWindowSystem::on_bridge_message), this);
    return content;
  }

  void evaluate(const std::string& script) {
    // After the window is destroyed, scripts such as answers to calls still running are dropped.
    if (window_ == nullptr) return;
    // No cancellable and no callback: the result and any script error are not reported back.
    webkit_web_view_evaluate_javascript(web_view_, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
  }

  GtkWidget* create_window() {
    const WindowConfig& config = context_->window;
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), config.title.c_str());
    gtk_window_set_role(GTK_WINDOW(window), config.label.c_str());
    gtk_window_set_default_size(GTK_WINDOW(window), config.width, config.height);
    // Only the minimum size is read, because only GDK_HINT_MIN_SIZE is passed; the other fields
    // stay zero.
    GdkGeometry minimum{};
    minimum.min_width = config.min_width;
    minimum.min_height = config.min_height;
    gtk_window_set_geometry_hints(GTK_WINDOW(window), nullptr, &minimum, GDK_HINT_MIN_SIZE);
    gtk_window_set_resizable(GTK_WINDOW(window), TRUE);
    set_window_icons(window);
    // destroy fires for each way the window ends: the user closing it, close(), or the web view's
    // close signal.
    g_signal_connect(window, "destroy", G_CALLBACK(&GtkWindowSystem::on_window_destroyed), this);
    return window;
  }

  static void set_window_icons(GtkWidget* window) {
    GList* icons = nullptr;
    for (int size : {16, 24, 32, 48, 64, 256}) {
      const std::string resource = "/com/fernhollow/maculon/icons/" + std::to_string(size) + ".png";
      // Sizes that fail to load from the bundled resources are skipped.
      if (GdkPixbuf* icon = gdk_pixbuf_new_from_resource(resource.c_str(), nullptr)) icons = g_list_append(icons, icon);
    }
    gtk_window_set_icon_list(GTK_WINDOW(window), icons);
    // The window takes its own references to the icons, so the list and this function's references
    // are released at once.
    g_list_free_full(icons, g_object_unref);
  }

  static void on_window_destroyed(GtkWidget*, gpointer self) {
    // Clearing window_ turns close, evaluate and run_file_dialog into no-ops. gtk_main_quit then
    // lets run return from gtk_main.
    static_cast<GtkWindowSystem*>(self)->window_ = nullptr;
    gtk_main_quit();
  }

  // Answers a request under the application's origin from the embedded assets, never from files.
  static void serve_asset(WebKitURISchemeRequest* request, gpointer self) {
    const AppContext& context = *static_cast<GtkWindowSystem*>(self)->context_;
    const std::optional<ServedAsset> asset = context.assets.serve(webkit_uri_scheme_request_get_path(request));
    // A path the asset table does not answer fails the request with a not-found error.
    if (!asset) {
      GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "no such asset");
      webkit_uri_scheme_request_finish_error(request, error);
      g_error_free(error);
      return;
    }
    // g_bytes_new copies the bytes, so the stream stays valid after `asset` goes out of scope at
    // return.
    GBytes* bytes = g_bytes_new(asset->bytes.data(), asset->bytes.size());
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    WebKitURISchemeResponse* response =
        webkit_uri_scheme_response_new(stream, static_cast<gint64>(asset->bytes.size()));
    webkit_uri_scheme_response_set_status(response, 200, "OK");
    webkit_uri_scheme_response_set_content_type(response, asset->content_type.c_str());
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Content-Type", asset->content_type.c_str());
    // Only the page document carries the content security policy. Scripts, styles and images go
    // without it.
    if (asset->is_page_document) {
      soup_message_headers_append(headers, "Content-Security-Policy", context.content_security_policy.c_str());
    }
    webkit_uri_scheme_response_set_http_headers(response, headers);
    webkit_uri_scheme_request_finish_with_response(request, response);
    // Each local reference is dropped once, after the request has been finished with the response.
    g_object_unref(response);
    g_object_unref(stream);
    g_bytes_unref(bytes);
  }

  // One message of the page to the host, answered through the bridge.
  static void on_bridge_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
    auto* self = static_cast<GtkWindowSystem*>(data);
    JSCValue* value = webkit_javascript_result_get_js_value(result);
    // The injected script posts text. A message of any other type gets no answer at all.
    if (!jsc_value_is_string(value)) return;
    gchar* text = jsc_value_to_string(value);
    // The view's current address goes to the bridge with the text. It is null before anything has
    // loaded and then becomes an empty string.
    const char* uri = webkit_web_view_get_uri(self->web_view_);
    self->bridge_->receive(uri != nullptr ? uri : "", text);
    g_free(text);
  }

  // Navigations and new windows: the window shows its own origin only (a dropped file too is a
  // navigation, and is refused).
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                   gpointer data) {
    // FALSE leaves response decisions to WebKit's default handling.
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
      return FALSE;
    }
    auto* self = static_cast<GtkWindowSystem*>(data);
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    const NavigationRequest request{
        .uri = uri != nullptr ? uri : "",
        .new_window = type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION,
        .user_activated = webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED &&
                          webkit_navigation_action_is_user_gesture(action),
    };
    switch (decide_navigation(self->origin_, request)) {
      case NavigationVerdict::kShow:
        webkit_policy_decision_use(decision);
        break;
      case NavigationVerdict::kOpenInBrowser:
        webkit_policy_decision_ignore(decision);
        // The error argument is null, so a failure to open the browser is silent.
        gtk_show_uri_on_window(GTK_WINDOW(self->window_), request.uri.data(), GDK_CURRENT_TIME, nullptr);
        break;
      case NavigationVerdict::kRefuse:
        webkit_policy_decision_ignore(decision);
        break;
      case NavigationVerdict::kDownload:
        // Turns the navigation into a download, which then reaches on_download_started through the
        // web context.
        webkit_policy_decision_download(decision);
        break;
    }
    // TRUE tells WebKit that this handler made the decision, including when it ignored the
    // request.
    return TRUE;
  }

  static void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer self) {
    // A second guard: on_decide_destination already picks a name that no existing file has.
    webkit_download_set_allow_overwrite(download, FALSE);
    g_signal_connect(download, "decide-destination", G_CALLBACK(&GtkWindowSystem::on_decide_destination), self);
    g_signal_connect(download, "failed", G_CALLBACK(&GtkWindowSystem::on_download_failed), self);
  }

  // Downloads go to the user's download folder under a name no existing file has; a download that
  // cannot be saved there is cancelled, and its failure tells the page.
  static gboolean on_decide_destination(WebKitDownload* download, gchar* suggested_name, gpointer) {
    const std::string suggested = suggested_name != nullptr ? suggested_name : "";
    // Stored before anything can fail, so on_download_failed can name the file even when the
    // download is cancelled here.
    g_object_set_data_full(G_OBJECT(download), kSuggestedNameKey, g_strdup(suggested.c_str()), g_free);
    const char* special = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
    const std::filesystem::path folder =
        special != nullptr ? std::filesystem::path(special) : std::filesystem::path(g_get_home_dir()) / "Downloads";
    std::string failure;
    const std::optional<std::filesystem::path> destination = choose_download_destination(folder, suggested, failure);
    if (!destination) {
      g_object_set_data_full(G_OBJECT(download), kFailureKey, g_strdup(failure.c_str()), g_free);
      // The cancel ends in the failed signal, where the stored reason takes the place of WebKit's
      // error text.
      webkit_download_cancel(download);
      // Returning TRUE stops other handlers, including WebKit's own choice of destination.
      return TRUE;
    }
    webkit_download_set_destination(download, destination->c_str());
    return TRUE;
  }

  static void on_download_failed(WebKitDownload* download, GError* error, gpointer self) {
    const auto* failure = static_cast<const char*>(g_object_get_data(G_OBJECT(download), kFailureKey));
    const auto* name = static_cast<const char*>(g_object_get_data(G_OBJECT(download), kSuggestedNameKey));
    // The page hears the suggested name, and the host's stored reason when there is one, otherwise
    // WebKit's error message.
    static_cast<GtkWindowSystem*>(self)->bridge_->notify(
        "download-failed", {{"fileName", name != nullptr ? name : ""},
                            {"reason", failure != nullptr ? failure : error != nullptr ? error->message : ""}});
  }

  // Under a WebDriver session the window's own web view is the one the session drives.
  static void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer self) {
    auto* system = static_cast<GtkWindowSystem*>(self);
    WebKitApplicationInfo* info = webkit_application_info_new();
    webkit_application_info_set_name(info, system->context_->identity.name.c_str());
    const auto& version = system->context_->identity.version_number;
    // The session reports the application's name and its major, minor and patch version from the
    // context's identity.
    webkit_application_info_set_version(info, version.major, version.minor, version.patch);
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    // The session is given the window's existing view rather than a new one.
    g_signal_connect(session, "create-web-view", G_CALLBACK(&GtkWindowSystem::on_automation_web_view), self);
  }

  static WebKitWebView* on_automation_web_view(WebKitAutomationSession*, gpointer self) {
    // The same view is returned every time, without an added reference; the window keeps owning
    // it.
    return static_cast<GtkWindowSystem*>(self)->web_view_;
  }

  // Set by the constructor from the command line; read when the web context is created.
  bool automation_ = false;
  const AppContext* context_ = nullptr;
  std::string origin_;
  // Empty until run, because the PageBridge needs the router and window label that only run
  // receives.
  std::optional<PageBridge> bridge_;
  // Null before create_window and again after destroy. close, evaluate and run_file_dialog check
  // it before use.
  GtkWidget* window_ = nullptr;
  // Owned by the window once added to it, and not cleared on destroy; evaluate tests window_
  // before using it.
  WebKitWebView* web_view_ = nullptr;
};

}  // namespace

// The same folder the web context uses as its base data directory. main.cpp puts the restore copy
// in it as well.
std::filesystem::path application_data_folder(const std::string& identifier) {
  return application_directory(g_get_user_data_dir(), identifier);
}

// argc and argv are passed by reference so that GTK can remove the options it consumed from the
// caller's copies.
std::unique_ptr<WindowSystem> create_window_system(int& argc, char**& argv) {
  return std::make_unique<GtkWindowSystem>(argc, argv);
}

}  // namespace maculon
