#pragma once
// The web-map backdrop under test: a document whose printed lines are kept,
// a temporary program folder (the tile cache goes there) and settings file,
// answers to the cache question, and a tile server on 127.0.0.1 that the
// tests steer (no other network is touched).

#include <gtest/gtest.h>

#include <QByteArray>
#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QTcpServer>
#include <QTcpSocket>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "appcore/shell/settings_store.h"
#include "platform/ui/message_box.h"
#include "platform/ui/screen_metrics.h"
#include "platform/win/files.h"
#include "tests/workspace/workspace_fixture.h"
#include "workspace/ctx_sheet_doc.h"

namespace webmap_test {

// A document that keeps what it prints.
class RecordingDoc : public CtxSheetDoc {
 public:
  void PrintMessage(const std::string& text) override { lines.push_back(text); }
  std::vector<std::string> lines;
};

// Serves generated tiles: a PNG (a ".jpg" path: a JPEG) of one colour per
// column and row; or, as the test says, a body that is no picture, one past
// the size limit, or nothing at all (a stalled transfer).
class TileServer : public QObject {
 public:
  enum class Answer { Picture, NotPicture, Huge, Stall };

  TileServer() {
    m_server.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&m_server, &QTcpServer::newConnection, this, [this] { Accept(); });
  }
  std::string Host() const { return "127.0.0.1:" + std::to_string(m_server.serverPort()); }

  // "/z/x/y.png" (x then y) or ".../tile/z/y/x.jpg" (y then x).
  static bool ParsePath(const std::string& path, int& column, int& row) {
    int z = 0, a = 0, b = 0;
    const std::size_t tile = path.find("/tile/");
    if (tile != std::string::npos) {
      if (std::sscanf(path.c_str() + tile, "/tile/%d/%d/%d", &z, &a, &b) != 3) return false;
      row = a;
      column = b;
      return true;
    }
    if (std::sscanf(path.c_str(), "/%d/%d/%d", &z, &a, &b) != 3) return false;
    column = a;
    row = b;
    return true;
  }
  static QRgb Colour(int column, int row) { return qRgb((column * 53) % 200 + 40, (row * 97) % 200 + 40, 90); }

  std::function<Answer(const std::string& path)> answer = [](const std::string&) { return Answer::Picture; };
  std::vector<std::string> requests;  // paths in the order they came

 private:
  void Accept() {
    while (QTcpSocket* socket = m_server.nextPendingConnection()) {
      auto buffer = std::make_shared<QByteArray>();
      QObject::connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer] {
        *buffer += socket->readAll();
        if (!buffer->contains("\r\n\r\n")) return;
        const QList<QByteArray> words = buffer->left(buffer->indexOf("\r\n")).split(' ');
        const std::string path = words.size() > 1 ? words[1].toStdString() : "";
        buffer->clear();
        requests.push_back(path);
        Respond(socket, path);
      });
      QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }
  }

  void Respond(QTcpSocket* socket, const std::string& path) {
    const Answer kind = answer(path);
    if (kind == Answer::Stall) return;
    QByteArray body;
    const bool jpeg = path.ends_with(".jpg");
    if (kind == Answer::NotPicture) {
      body = "<html>no tile here</html>";
    } else if (kind == Answer::Huge) {
      body = QByteArray(5 * 1024 * 1024, 'x');
    } else {
      int column = 0, row = 0;
      ParsePath(path, column, row);
      QImage image(256, 256, QImage::Format_RGB32);
      image.fill(Colour(column, row));
      QBuffer out(&body);
      out.open(QIODevice::WriteOnly);
      image.save(&out, jpeg ? "JPG" : "PNG");
    }
    QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: ";
    head += jpeg ? "image/jpeg" : "image/png";
    head += "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n";
    socket->write(head + body);
    socket->disconnectFromHost();
  }

  QTcpServer m_server;
};

class WebMapTest : public workspace_test::WorkspaceTest {
 protected:
  void SetUp() override {
    WorkspaceTest::SetUp();
    char pattern[] = "/tmp/webmap_test_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    m_folder = pattern;
    platform::win::setProgramFolderForTesting(m_folder);
    m_previousSettings = appcore::SetAppSettings(appcore::SettingsStore::openIniFile((m_folder / "test.ini").string()));
    m_previousPresenter = platform::ui::setMessageBoxPresenter([this](const platform::ui::MessageBoxRequest& request) {
      questions.push_back(request);
      return answer;
    });
    m_previousScreen = platform::ui::setScreenMetricsProvider([this] { return screen; });
    CtxSheetDoc::SetTileDiagnostics(false);
  }
  void TearDown() override {
    CtxSheetDoc::SetTileDiagnostics(false);
    platform::ui::setScreenMetricsProvider(m_previousScreen);
    platform::ui::setMessageBoxPresenter(m_previousPresenter);
    appcore::SetAppSettings(std::move(m_previousSettings));
    platform::win::setProgramFolderForTesting({});
    std::error_code error;
    std::filesystem::remove_all(m_folder, error);
    WorkspaceTest::TearDown();
  }

  void SetHost(int provider, const std::string& host) {
    appcore::AppSettings().writeString("WebMap", "Host" + std::to_string(provider), host);
  }
  std::filesystem::path CacheFolder() const { return m_folder / "WebMapCache"; }
  // Runs the event loop (the views' thread and the tile server) until the
  // condition holds; false when it did not within the time.
  static bool WaitFor(const std::function<bool()>& condition, int timeoutMs = 5000) {
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
      if (clock.elapsed() > timeoutMs) return false;
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
  }
  static void Pump(int ms) { WaitFor([] { return false; }, ms); }
  // The tiles' states, under the lock.
  static std::vector<int> States(CtxSheetDoc& document) {
    std::lock_guard lock(document.TileLock());
    std::vector<int> states;
    for (const auto& tile : document.Tiles()) states.push_back(tile->state);
    return states;
  }

  std::vector<platform::ui::MessageBoxRequest> questions;
  int answer = platform::ui::kIdOk;
  platform::ui::ScreenMetrics screen = [] {
    platform::ui::ScreenMetrics metrics;
    metrics.widthPixels = 1024;
    metrics.heightPixels = 768;
    metrics.widthMm = 1024 * 25.4 / 96;
    metrics.heightMm = 768 * 25.4 / 96;
    return metrics;
  }();

 private:
  std::filesystem::path m_folder;
  std::unique_ptr<appcore::SettingsStore> m_previousSettings;
  platform::ui::MessageBoxPresenter m_previousPresenter;
  platform::ui::ScreenMetricsProvider m_previousScreen;
};

}  // namespace webmap_test
