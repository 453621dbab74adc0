/*
 * Runs a real HTTPS server on the loopback interface with a self-signed certificate and opens its
 * pages in a browser window, to see when a certificate that no authority vouches for leads to a
 * question. The fixture starts the server first, because the port it gets goes into the addresses
 * the tests open. Answers are scripted into the shared dialogs object before a tab opens, and the
 * same object records what was asked. Loads finish asynchronously, so the tests run the main loop
 * until the tab shows the expected state.
 */
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <netdb.h>

#include "BrowserPageHost.h"
#include "ScriptedPageDialogs.h"
#include "TestLoop.h"
#include "browser/Browser.h"
#include "core/Preferences.h"
#include "pages/PageBuilder.h"
#include "pages/PageView.h"
#include "pages/Tab.h"

using namespace tolva;
using namespace tolva::test;

namespace {

// A self-signed certificate for 127.0.0.1 and one host name, made fresh for the test.
GTlsCertificate* selfSigned(const std::string& name) {
  EVP_PKEY* key = EVP_EC_gen("P-256");
  X509* x = X509_new();
  // The field counts from zero, so 2 means X.509 version 3, the version that allows the extension
  // added below.
  X509_set_version(x, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(x), 1);
  // Starts a minute in the past, so that the certificate is already valid when the server first
  // presents it.
  X509_gmtime_adj(X509_getm_notBefore(x), -60);
  X509_gmtime_adj(X509_getm_notAfter(x), 3600);
  X509_set_pubkey(x, key);
  X509_NAME* subject = X509_get_subject_name(x);
  X509_NAME_add_entry_by_txt(subject, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(name.c_str()), -1, -1, 0);
  X509_set_issuer_name(x, subject);
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  // Issuer and subject are the same certificate here, as the self-signature requires.
  X509V3_set_ctx(&ctx, x, x, nullptr, nullptr, 0);
  std::string san = "IP:127.0.0.1,DNS:" + name;
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, NID_subject_alt_name, san.c_str());
  X509_add_ext(x, ext, -1);
  X509_EXTENSION_free(ext);
  // Signing comes after the fields and the extension are set, since the signature covers them; a
  // later change would invalidate it.
  X509_sign(x, key, EVP_sha256());
  BIO* bio = BIO_new(BIO_s_mem());
  PEM_write_bio_X509(bio, x);
  // Certificate and private key go into one PEM text, because the server needs both from the
  // single object built from it.
  PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr);
  char* data = nullptr;
  long size = BIO_get_mem_data(bio, &data);
  // The data pointer refers to memory owned by the BIO, so the text is copied before BIO_free.
  std::string pem(data, static_cast<std::size_t>(size));
  BIO_free(bio);
  X509_free(x);
  EVP_PKEY_free(key);
  return g_tls_certificate_new_from_pem(pem.c_str(), -1, nullptr);
}

// A name other than the loopback ones that resolves to this machine; empty when there is none.
std::string otherLocalName() {
  std::string name = g_get_host_name();
  addrinfo hints{};
  // Asking for IPv4 alone is what makes the cast to sockaddr_in below valid.
  hints.ai_family = AF_INET;
  addrinfo* found = nullptr;
  if (getaddrinfo(name.c_str(), nullptr, &hints, &found) != 0 || !found) return "";
  auto* in = reinterpret_cast<sockaddr_in*>(found->ai_addr);
  bool local = (ntohl(in->sin_addr.s_addr) >> 24) == 127;
  freeaddrinfo(found);
  return local && name != "localhost" ? name : "";
}

class UntrustedServer : public ::testing::Test {
 protected:
  void SetUp() override {
    // The name is settled first, as the certificate must carry it. The fallback name still gives a
    // usable certificate for the test that connects by 127.0.0.1.
    name = otherLocalName();
    GTlsCertificate* certificate = selfSigned(name.empty() ? "tolva.test" : name);
    ASSERT_NE(certificate, nullptr);
    server = soup_server_new("tls-certificate", certificate, nullptr);
    g_object_unref(certificate);
    soup_server_add_handler(
        server, nullptr,
        +[](SoupServer*, SoupServerMessage* message, const char*, GHashTable*, gpointer) {
          // A string literal outlives the message, which SOUP_MEMORY_STATIC relies on since the
          // body is not copied. The handler has no path of its own, so "/" and "/again" get the
          // same page.
          const char* body = "<title>Secure</title><p>hello</p>";
          soup_server_message_set_status(message, 200, nullptr);
          soup_server_message_set_response(message, "text/html", SOUP_MEMORY_STATIC, body, strlen(body));
        },
        nullptr, nullptr);
    // Port 0 lets the system pick a free one; it is read back from the server's address below.
    ASSERT_TRUE(soup_server_listen_local(server, 0,
                                         static_cast<SoupServerListenOptions>(SOUP_SERVER_LISTEN_HTTPS |
                                                                              SOUP_SERVER_LISTEN_IPV4_ONLY),
                                         nullptr));
    GSList* uris = soup_server_get_uris(server);
    port = g_uri_get_port(static_cast<GUri*>(uris->data));
    g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));

    window = GTK_WINDOW(gtk_window_new());
    gtk_window_set_default_size(window, 800, 600);
    gtk_window_present(window);
    browser = std::make_unique<Browser>(builder.maker());
    host.browser = browser.get();
    browser->attachPages(host.delegate);
    browser->questions.dialogs = sheets;
  }
  void TearDown() override {
    // The page's widget leaves the window before the browser goes, and the window is destroyed
    // last. The null checks matter because a failed assertion in SetUp still leads here.
    if (window) gtk_window_set_child(window, nullptr);
    browser.reset();
    if (window) gtk_window_destroy(window);
    if (server) g_object_unref(server);
  }
  std::string url(const std::string& host) const { return "https://" + host + ":" + std::to_string(port) + "/"; }
  std::shared_ptr<Tab> open(const std::string& address) {
    auto tab = browser->openTab(address, Focus::select, Placement::atEnd, nullptr);
    if (auto* page = PageBuilder::view(*tab)) gtk_window_set_child(window, page->gtkWidget());
    return tab;
  }

  std::string name;
  SoupServer* server = nullptr;
  int port = 0;
  GtkWindow* window = nullptr;
  std::shared_ptr<ScriptedPageDialogs> sheets = std::make_shared<ScriptedPageDialogs>();
  BrowserPageHost host;
  // Declared after host, whose delegate it is built with; members are initialized in the order of
  // declaration.
  PageBuilder builder{host, host.delegate, Preferences::shared()};
  std::unique_ptr<Browser> browser;
};

PageDialogs::Reply button(int i) {
  PageDialogs::Reply r;
  r.button = i;
  return r;
}

}  // namespace

TEST_F(UntrustedServer, LoopbackLoadsWithoutAQuestion) {
  auto tab = open(url("127.0.0.1"));
  ASSERT_TRUE(TestLoop::runUntil([&] { return tab->title() == "Secure" && !tab->loading(); }));
  EXPECT_TRUE(sheets->asked.empty());
  EXPECT_FALSE(tab->failure().has_value());
}

TEST_F(UntrustedServer, AnotherNameAsksAndGoBackFails) {
  if (name.empty()) GTEST_SKIP() << "no local host name besides the loopback ones";
  // Button 0 refuses the connection, so the load ends in a failure of the secure group.
  sheets->replies = {button(0)};
  auto tab = open(url(name));
  ASSERT_TRUE(TestLoop::runUntil([&] { return tab->failure().has_value(); }));
  ASSERT_EQ(sheets->asked.size(), 1u);
  EXPECT_EQ(sheets->asked[0].title, name + " can't prove who it is");
  EXPECT_EQ(tab->failure()->group(), LoadFailure::Group::secure);
}

TEST_F(UntrustedServer, AnotherNameLoadsAfterContinueAndStaysTrusted) {
  if (name.empty()) GTEST_SKIP() << "no local host name besides the loopback ones";
  sheets->replies = {button(1)};
  auto tab = open(url(name));
  ASSERT_TRUE(TestLoop::runUntil([&] { return tab->title() == "Secure" && !tab->loading(); }));
  EXPECT_EQ(sheets->asked.size(), 1u);
  // A second address on the same host and port: the count of questions must stay at one, so the
  // earlier answer still holds.
  tab->go(url(name) + "again");
  ASSERT_TRUE(TestLoop::runUntil([&] { return tab->address() == url(name) + "again" && !tab->loading(); }));
  EXPECT_EQ(sheets->asked.size(), 1u);
}
