// A small X session manager (XSMP, over ICE, with Debian's libSM) for the session-end check: it
// accepts clients, and on command asks them to save themselves for a shutdown or for a checkpoint,
// grants the interaction they ask for, and then ends the session or cancels the shutdown as they
// answered (or cancels it whatever they answered, as when another client cancels it). It reports what
// happens, one line per event, on its output:
//   listening <SESSION_MANAGER value>     once, at start
//   registered                            a client registered
//   interact-request                      a client asked to interact (granted at once)
//   interact-done cancel=<0|1>            it finished interacting; 1: it asked to cancel the shutdown
//   save-done success=<0|1>               it has saved itself
//   die | shutdown-cancelled              what the manager then told the clients, after a shutdown
//   save-complete                         what it told them after a checkpoint
//   closed                                a client closed its connection
// Commands, one a line on its input: "shutdown STYLE", "shutdown STYLE cancel" (the shutdown is then
// cancelled whatever the clients answer), "checkpoint STYLE", "quit"; STYLE is "any" (interaction
// allowed) or "none" (no interaction).
// Connections are accepted without authentication (host-based), which suits a test on one machine.

#include <X11/ICE/ICElib.h>
#include <X11/ICE/ICEutil.h>
#include <X11/SM/SMlib.h>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

struct Client
{
    SmsConn sms = nullptr;
    IceConn ice = nullptr;
    bool cancel = false;
};

struct Manager
{
    std::vector<Client> clients;
    std::vector<IceConn> connections; // every connection accepted, a client's or one still being set up
    bool shutting_down = false;
    // The shutdown under way is cancelled once the clients are done, whatever they answer.
    bool cancel_shutdown = false;
};

Manager &manager_of(SmPointer data) { return *static_cast<Manager *>(data); }

void report(const std::string &line)
{
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

Client *client_of(Manager &manager, SmsConn sms)
{
    for (Client &client : manager.clients) {
        if (client.sms == sms) {
            return &client;
        }
    }
    return nullptr;
}

Bool register_client(SmsConn sms, SmPointer, char *previous_id)
{
    std::free(previous_id);
    char *id = SmsGenerateClientID(sms);
    SmsRegisterClientReply(sms, id);
    std::free(id);
    report("registered");
    return True;
}

void interact_request(SmsConn sms, SmPointer, int)
{
    report("interact-request");
    SmsInteract(sms);
}

void interact_done(SmsConn sms, SmPointer data, Bool cancel_shutdown)
{
    if (Client *client = client_of(manager_of(data), sms)) {
        client->cancel = cancel_shutdown != False;
    }
    report(std::string("interact-done cancel=") + (cancel_shutdown ? "1" : "0"));
}

void save_yourself_request(SmsConn, SmPointer, int, Bool, int, Bool, Bool) { }

void save_yourself_phase2_request(SmsConn sms, SmPointer) { SmsSaveYourselfPhase2(sms); }

void save_yourself_done(SmsConn sms, SmPointer data, Bool success)
{
    report(std::string("save-done success=") + (success ? "1" : "0"));
    Manager &manager = manager_of(data);
    Client *client = client_of(manager, sms);
    if (!manager.shutting_down || !client) {
        SmsSaveComplete(sms);
        report("save-complete");
        return;
    }
    manager.shutting_down = false;
    if (client->cancel || !success || manager.cancel_shutdown) {
        SmsShutdownCancelled(sms);
        report("shutdown-cancelled");
    } else {
        SmsDie(sms);
        report("die");
    }
}

void forget(Manager &manager, IceConn ice)
{
    for (auto it = manager.connections.begin(); it != manager.connections.end(); ++it) {
        if (*it == ice) {
            manager.connections.erase(it);
            break;
        }
    }
    IceSetShutdownNegotiation(ice, False);
    IceCloseConnection(ice);
}

void close_connection(SmsConn sms, SmPointer data, int count, char **reasons)
{
    SmFreeReasons(count, reasons);
    Manager &manager = manager_of(data);
    for (auto it = manager.clients.begin(); it != manager.clients.end(); ++it) {
        if (it->sms == sms) {
            IceConn ice = it->ice;
            manager.clients.erase(it);
            SmsCleanUp(sms);
            forget(manager, ice);
            break;
        }
    }
    report("closed");
}

void set_properties(SmsConn, SmPointer, int count, SmProp **properties)
{
    for (int i = 0; i < count; ++i) {
        SmFreeProperty(properties[i]);
    }
    std::free(properties);
}

void delete_properties(SmsConn, SmPointer, int count, char **names)
{
    for (int i = 0; i < count; ++i) {
        std::free(names[i]);
    }
    std::free(names);
}

void get_properties(SmsConn sms, SmPointer) { SmsReturnProperties(sms, 0, nullptr); }

Status new_client(SmsConn sms, SmPointer data, unsigned long *mask, SmsCallbacks *callbacks, char **)
{
    std::memset(callbacks, 0, sizeof *callbacks);
    callbacks->interact_done.manager_data = data;
    callbacks->save_yourself_done.manager_data = data;
    callbacks->close_connection.manager_data = data;
    callbacks->register_client.callback = register_client;
    callbacks->interact_request.callback = interact_request;
    callbacks->interact_done.callback = interact_done;
    callbacks->save_yourself_request.callback = save_yourself_request;
    callbacks->save_yourself_phase2_request.callback = save_yourself_phase2_request;
    callbacks->save_yourself_done.callback = save_yourself_done;
    callbacks->close_connection.callback = close_connection;
    callbacks->set_properties.callback = set_properties;
    callbacks->delete_properties.callback = delete_properties;
    callbacks->get_properties.callback = get_properties;
    *mask = SmsRegisterClientProcMask | SmsInteractRequestProcMask | SmsInteractDoneProcMask
        | SmsSaveYourselfRequestProcMask | SmsSaveYourselfP2RequestProcMask | SmsSaveYourselfDoneProcMask
        | SmsCloseConnectionProcMask | SmsSetPropertiesProcMask | SmsDeletePropertiesProcMask
        | SmsGetPropertiesProcMask;
    manager_of(data).clients.push_back({ sms, SmsGetIceConnection(sms), false });
    return 1;
}

Bool any_host(char *) { return True; }

// Asks every client to save itself, for a shutdown or for a checkpoint (the session goes on).
void save_yourselves(Manager &manager, bool shutdown, int interact_style, bool cancel)
{
    manager.shutting_down = shutdown;
    manager.cancel_shutdown = shutdown && cancel;
    for (Client &client : manager.clients) {
        client.cancel = false;
        SmsSaveYourself(client.sms, SmSaveGlobal, shutdown ? True : False, interact_style, False);
    }
}

// Carries out one command line; false for "quit".
bool run(Manager &manager, const std::string &command)
{
    std::vector<std::string> words;
    for (size_t at = 0; at < command.size();) {
        const size_t end = std::min(command.find(' ', at), command.size());
        if (end > at) {
            words.push_back(command.substr(at, end - at));
        }
        at = end + 1;
    }
    if (words.size() == 1 && words[0] == "quit") {
        return false;
    }
    const bool shutdown = !words.empty() && words[0] == "shutdown";
    const bool checkpoint = !words.empty() && words[0] == "checkpoint";
    const bool cancel = words.size() == 3 && shutdown && words[2] == "cancel";
    if ((shutdown || checkpoint) && (words.size() == 2 || cancel)
        && (words[1] == "any" || words[1] == "none")) {
        save_yourselves(
            manager, shutdown, words[1] == "any" ? SmInteractStyleAny : SmInteractStyleNone, cancel);
    } else {
        std::fprintf(stderr, "unknown command: %s\n", command.c_str());
    }
    return true;
}

} // namespace

int main()
{
    Manager manager;
    char error[256] = {};
    if (!SmsInitialize("quillo-test", "1.0", new_client, &manager, any_host, sizeof error, error)) {
        std::fprintf(stderr, "SmsInitialize: %s\n", error);
        return 1;
    }
    int count = 0;
    IceListenObj *listeners = nullptr;
    if (!IceListenForConnections(&count, &listeners, sizeof error, error)) {
        std::fprintf(stderr, "IceListenForConnections: %s\n", error);
        return 1;
    }
    for (int i = 0; i < count; ++i) {
        IceSetHostBasedAuthProc(listeners[i], any_host);
    }
    char *ids = IceComposeNetworkIdList(count, listeners);
    report(std::string("listening ") + ids);
    std::free(ids);

    std::string input;
    for (;;) {
        std::vector<pollfd> fds { { STDIN_FILENO, POLLIN, 0 } };
        for (int i = 0; i < count; ++i) {
            fds.push_back({ IceGetListenConnectionNumber(listeners[i]), POLLIN, 0 });
        }
        // Connections being set up too: ICE's own messages arrive before the client is a client.
        const std::vector<IceConn> polled = manager.connections;
        for (IceConn ice : polled) {
            fds.push_back({ IceConnectionNumber(ice), POLLIN, 0 });
        }
        if (::poll(fds.data(), fds.size(), -1) < 0) {
            continue;
        }
        if (fds[0].revents & (POLLIN | POLLHUP)) {
            char buffer[256];
            const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
            if (got <= 0) {
                return 0;
            }
            input.append(buffer, size_t(got));
            for (size_t end = input.find('\n'); end != std::string::npos; end = input.find('\n')) {
                const std::string command = input.substr(0, end);
                input.erase(0, end + 1);
                if (!run(manager, command)) {
                    return 0;
                }
            }
        }
        for (int i = 0; i < count; ++i) {
            if (fds[1 + size_t(i)].revents & POLLIN) {
                IceAcceptStatus status = IceAcceptSuccess;
                IceConn ice = IceAcceptConnection(listeners[i], &status);
                if (!ice) {
                    continue;
                }
                // Until the connection is set up, which the client's first messages do.
                IceConnectStatus state = IceConnectPending;
                while ((state = IceConnectionStatus(ice)) == IceConnectPending) {
                    if (IceProcessMessages(ice, nullptr, nullptr) == IceProcessMessagesIOError) {
                        break;
                    }
                }
                if (state == IceConnectAccepted) {
                    manager.connections.push_back(ice);
                } else {
                    IceCloseConnection(ice);
                }
            }
        }
        for (size_t i = 0; i < polled.size(); ++i) {
            if (!(fds[1 + size_t(count) + i].revents & (POLLIN | POLLHUP))) {
                continue;
            }
            if (IceProcessMessages(polled[i], nullptr, nullptr) != IceProcessMessagesIOError) {
                continue;
            }
            SmsConn sms = nullptr;
            for (const Client &client : manager.clients) {
                if (client.ice == polled[i]) {
                    sms = client.sms;
                }
            }
            if (sms) {
                close_connection(sms, &manager, 0, nullptr);
            } else {
                forget(manager, polled[i]);
            }
        }
    }
}
