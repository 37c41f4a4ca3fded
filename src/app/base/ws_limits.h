#pragma once
// Bounds on what a WebSocket from the service may make the client hold.
class QWebSocket;

// Sets the message and frame size limits (a larger message closes the
// connection with 1009 instead of being buffered) and guards against a peer
// that floods pings while never reading our pongs: once the unsent backlog
// passes the limit the connection is aborted. Call before open().
void boundWebSocket(QWebSocket* socket);

// Ends a channel's socket that its owner lets go of: a normal close, the
// socket freed once the service answers it (or after a grace period), or at
// once when it is not connected. The socket must have no parent.
void retireWebSocket(QWebSocket* socket);
