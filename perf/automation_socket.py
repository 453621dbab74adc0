"""One question to a running Tolva's automation socket, shared by the perf scripts."""
import json
import socket


def ask(path, request, timeout=20.0):
    """Sends one request line and returns the parsed answer line, or None when nothing came."""
    with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as s:
        s.settimeout(timeout)
        s.connect(path)
        s.sendall((json.dumps(request) + "\n").encode())
        data = b""
        while not data.endswith(b"\n"):
            chunk = s.recv(65536)
            if not chunk:
                break
            data += chunk
    return json.loads(data) if data.strip() else None
