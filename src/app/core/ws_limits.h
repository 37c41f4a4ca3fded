#pragma once
// Bounds on what a WebSocket from the service may make the client hold.
class QWebSocket;

// Sets the message and frame size limits (a larger message closes the
// connection with 1009 instead of being buffered) and guards against a peer
// that floods pings while never reading our pongs: once the unsent backlog
// passes the limit the connection is aborted. Call before open().
void boundWebSocket(QWebSocket* socket);
