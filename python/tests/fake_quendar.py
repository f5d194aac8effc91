"""A stand-in for quendar --rpc that answers from a script, for the client's handling of a
quendar that misbehaves. Its arguments after -l LINE are the replies, one a request:

  TEXT      written as the reply, "@ID" replaced by the request's id (newlines apart: lines)
  exit:N    15 lines on standard error, then exit status N
  kill      ends itself by SIGKILL
  mute      no reply to this request (the default once the replies are used up)

and linger, anywhere among them, keeps it after the end of its input until a signal ends it;
without it, it exits 0 there.
"""

import json
import os
import signal
import sys
import time

replies = sys.argv[sys.argv.index("-l") + 2:]
linger = "linger" in replies
if linger:
    replies.remove("linger")
print("Reset target system now ...", file=sys.stderr, flush=True)
for line in sys.stdin:
    request_id = json.dumps(json.loads(line).get("id"))
    reply = replies.pop(0) if replies else "mute"
    if reply.startswith("exit:"):
        for n in range(1, 16):
            print(f"fake quendar: line {n}", file=sys.stderr)
        sys.exit(int(reply[5:]))
    if reply == "kill":
        os.kill(os.getpid(), signal.SIGKILL)
    if reply != "mute":
        print(reply.replace("@ID", request_id), flush=True)
while linger:
    time.sleep(60)
