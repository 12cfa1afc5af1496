// WebKit automation, only when ORVANTA_AUTOMATION=1: WebKitWebDriver starts
// the program and drives its existing web views; each window's page is then a
// window handle of the driver's session.
#include "framework/core.hpp"

namespace orvanta::framework {

namespace {

WebKitWebView* on_create_web_view(WebKitAutomationSession*, gpointer) {
    auto* c = core();
    // The driver asks for a browsing context: hand it the main page.
    if (auto main = c->find("main"); main && main->view) return main->view;
    return c->first_view;
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer) {
    auto* c = core();
    auto* info = webkit_application_info_new();
    webkit_application_info_set_name(info, c->context.product_name.c_str());
    webkit_application_info_set_version(info, guint64(c->context.version.major), guint64(c->context.version.minor),
                                        guint64(c->context.version.patch));
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    g_signal_connect(session, "create-web-view", G_CALLBACK(on_create_web_view), nullptr);
}

}  // namespace

void enable_automation(WebKitWebContext* context) {
    webkit_web_context_set_automation_allowed(context, TRUE);
    g_signal_connect(context, "automation-started", G_CALLBACK(on_automation_started), nullptr);
}

}  // namespace orvanta::framework
