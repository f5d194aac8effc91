// A listening socket on 127.0.0.1 for the servers the tests play.
#pragma once

namespace test {

// A socket (close-on-exec) listening with `backlog` on a free port of 127.0.0.1, its port in
// `port`; -1 when none could be had.
int listenOnLoopback(int backlog, int& port);

}  // namespace test
