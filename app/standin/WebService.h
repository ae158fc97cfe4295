/*
 * Listens on the loopback address and replies to a client's bytes with one HTML page that shows
 * the request line, then closes the connection. The work hangs on Qt signals, so start() returns
 * at once and answers need the thread's event loop running. The port, host and start page address
 * come from the listening server, so read them after start() has returned true.
 */
#pragma once
// Stand-in for the built-in web service until it lands: answers every GET on 127.0.0.1 with a small page.

#include <QByteArray>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>
#include <functional>

namespace kodeon {

struct StartPageStatus {
    QString camera;
    QString deliveryMode;
    QString receivingWindow;
};

class WebService : public QObject {
public:
    explicit WebService(QObject* parent = nullptr) : QObject(parent) {}
    bool start() {
        // Port 0 lets the system pick a free port; port() reports the one picked, or 0 while
        // nothing is listening.
        if (!server.listen(QHostAddress::LocalHost, 0)) {
            return false;
        }
        connect(&server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = server.nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [socket] {
                    const QByteArray request = socket->readAll();
                    const QByteArray line = request.left(request.indexOf('\r'));
                    // The request line is the client's text, so it is escaped before it enters the
                    // page.
                    QByteArray body =
                        "<!doctype html><meta charset=utf-8><title>Kodeon</title><h1>Kodeon</h1><p>" +
                        QString::fromLatin1(line).toHtmlEscaped().toUtf8() + "</p>";
                    socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\n"
                                  "Cache-Control: no-store\r\nConnection: close\r\nContent-Length: " +
                                  QByteArray::number(body.size()) + "\r\n\r\n" + body);
                    socket->disconnectFromHost();
                });
                // The server owns its sockets until it is destroyed, so a closed one has to be
                // freed here.
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
        return true;
    }
    quint16 port() const { return server.serverPort(); }
    QString host() const { return QStringLiteral("127.0.0.1:%1").arg(port()); }
    QString startPageUrl() const {
        return QStringLiteral("http://") + host() + QStringLiteral("/app/weben/");
    }
    void setStatusProvider(std::function<StartPageStatus()> provider) { status = std::move(provider); }

private:
    QTcpServer server;
    std::function<StartPageStatus()> status;
};

} // namespace kodeon
