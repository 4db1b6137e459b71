// The SMTP client behind mail ports.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Opens a session: greeting, EHLO (or HELO), STARTTLS when offered, AUTH when a user is
// given and the server advertises it. The handle, or -1.
int smtp_connect(const std::string& host, int64_t port, const std::string& user,
                 const std::string& pass);
// Sends one message: MAIL FROM, RCPT TO for each non-empty recipient, DATA. True when the
// server accepts it.
bool smtp_send(int handle, const std::string& sender, const std::vector<std::string>& recipients,
               const std::string& text);
// Sends QUIT, reads its reply and closes. -1 is ignored.
void smtp_quit(int handle);

// Makes mail ports (schemes smtp and esmtp) send through this client.
void register_mail_port_scheme();
