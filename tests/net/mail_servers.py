"""Real mail servers on 127.0.0.1 for the tests: aiosmtpd delivering into a Maildir, and
dovecot serving that Maildir over POP and IMAP to the user ann with the password
'secret'. Each server runs in a session of its own so that it can be stopped whole."""

import os
import pwd
import signal
import socket
import subprocess
import sys
import time

from netlib import free_port

PYTHON = "/usr/bin/python3" if os.path.exists("/usr/bin/python3") else sys.executable
DOVECOT = "/usr/sbin/dovecot"


def wait_for_port(port, proc, seconds=20):
    end = time.time() + seconds
    while time.time() < end:
        if proc.poll() is not None:
            raise RuntimeError("server ended early with code %d" % proc.returncode)
        try:
            socket.create_connection(("127.0.0.1", port), timeout=1).close()
            return
        except OSError:
            time.sleep(0.1)
    raise RuntimeError("server did not start on port %d" % port)


def folder(*parts):
    path = os.path.join(*parts)
    os.makedirs(path, exist_ok=True)
    os.chmod(path, 0o755)
    return path


def start(args, port, log_dir, **kw):
    log = open(os.path.join(log_dir, "server-%d.log" % port), "w")
    p = subprocess.Popen(args, stdout=log, stderr=subprocess.STDOUT, start_new_session=True, **kw)
    wait_for_port(port, p)
    return p


def stop(procs):
    for p in procs:
        try:
            os.killpg(p.pid, signal.SIGTERM)
            p.wait(10)
        except (ProcessLookupError, subprocess.TimeoutExpired):
            os.killpg(p.pid, signal.SIGKILL)


def make_maildir(base, extra_boxes=()):
    """A Maildir under base/mail with its three folders (and those of extra mailboxes)."""
    maildir = folder(base, "mail", "Maildir")
    for sub in ("cur", "new", "tmp"):
        folder(maildir, sub)
        for box in extra_boxes:
            folder(maildir, "." + box, sub)
    return maildir


def start_smtp(base, maildir):
    """aiosmtpd on a free port, delivering into the Maildir; returns (process, port)."""
    port = free_port()
    p = start([PYTHON, "-m", "aiosmtpd", "-n", "-l", "127.0.0.1:%d" % port,
               "-c", "aiosmtpd.handlers.Mailbox", maildir], port, base)
    return p, port


def start_dovecot(base, maildir, pop_port=None, imap_port=None):
    """dovecot serving the Maildir to ann/secret (on the given ports, else free ones);
    returns (process, pop port, imap port)."""
    imap_port, pop_port = imap_port or free_port(), pop_port or free_port()
    home = folder(base, "dovecot")
    # As root, the login processes run as Debian's own dovecot users and the mail is
    # read as the dovecot user, who is given the Maildir.
    if os.getuid() == 0:
        login, internal = pwd.getpwnam("dovenull"), pwd.getpwnam("dovecot")
        mail_user = internal
        for top in (maildir, folder(home, "home")):
            for path, dirs, files in os.walk(top):
                for n in [path] + [os.path.join(path, x) for x in files]:
                    os.chown(n, mail_user.pw_uid, mail_user.pw_gid)
    else:
        login = internal = mail_user = pwd.getpwuid(os.getuid())
    with open(os.path.join(home, "passwd"), "w") as f:
        f.write("ann:{PLAIN}secret::::::\n")
    conf = os.path.join(home, "dovecot.conf")
    with open(conf, "w") as f:
        f.write("""
base_dir = %(b)s/run
state_dir = %(b)s/state
log_path = %(b)s/dovecot.log
protocols = imap pop3
listen = 127.0.0.1
ssl = no
disable_plaintext_auth = no
auth_mechanisms = plain login
mail_location = maildir:%(m)s
pop3_uidl_format = %%08Xu%%08Xv
default_internal_user = %(internal)s
default_login_user = %(login)s
first_valid_uid = 1
passdb {
  driver = passwd-file
  args = scheme=PLAIN username_format=%%u %(b)s/passwd
}
userdb {
  driver = static
  args = uid=%(uid)d gid=%(gid)d home=%(b)s/home
}
service imap-login {
  inet_listener imap {
    address = 127.0.0.1
    port = %(imap)d
  }
}
service pop3-login {
  inet_listener pop3 {
    address = 127.0.0.1
    port = %(pop)d
  }
}
service anvil {
  chroot =
}
service imap-login {
  chroot =
}
service pop3-login {
  chroot =
}
""" % dict(b=home, m=maildir, internal=internal.pw_name, login=login.pw_name,
           uid=mail_user.pw_uid, gid=mail_user.pw_gid, imap=imap_port, pop=pop_port))
    p = start([DOVECOT, "-F", "-c", conf], imap_port, base)
    wait_for_port(pop_port, p)
    return p, pop_port, imap_port
