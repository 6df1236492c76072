#pragma once
// The request functions through which every caller on the GUI thread talks
// to the engines: each fills the one CommRequest record, sends the
// communications window its operation code and waits for the record to be
// marked done. Also the link lock that orders user actions against the
// status poll, and the addressing state that block selection sets.
//
// Results: 0 done, -1 no reply, -2 line too long, -3 line not ended in time,
// -4 send failed or no answer from the communications window, -5 reply too
// long, 10 link not open (and the general failure of a counted read).

#include <string>

namespace calvex {

// Who the following requests go to. Block selection sets them: the port
// (unit number, or device index + 1 on USB) whose device carries the
// exchange, the addressed block (the block last selected for the link) and
// that block's position (0 single, 1 block A, 2 block B).
struct LinkAddress {
  int port = 1;
  int addressed_block = 1;
  int position = 0;
};
LinkAddress& TheLinkAddress();

int OpenLinkOfPort(int port);   // 2000
int CloseLinkOfPort(int port);  // 2001
// Sends the text on the current port (2002); its line feeds are removed,
// the link's message format adds "\r\n".
int SendText(const std::string& text);
// Takes one received message of fewer than max_length characters (2003).
int ReadReply(std::string& reply, int max_length);
// A read reply after the 100 ms pause, with the failure accounting of lost
// blocks; 10 on any failure.
int CountedRead(std::string& reply, int max_length);
// Send, then counted read.
int Exchange(const std::string& text, std::string& reply, int max_length);

// The link lock: taken by a user action around its exchanges. Get returns
// false when the status poll could not be made to let go; Free returns 0,
// or 10 when the lock was not held.
bool GetLinkLock();
int FreeLinkLock();

}  // namespace calvex
