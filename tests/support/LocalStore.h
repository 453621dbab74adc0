#pragma once
#include <map>
#include <string>

#include "TestServer.h"

namespace tolva::test {

// A store's service on 127.0.0.1: update answers for the versions offered, packages by id; the test's item
// pages go on the same server.
struct LocalStore {
  TestServer server;
  std::map<std::string, std::string> packages;  // id → CRX3
  std::map<std::string, std::string> offered;   // id → version the update answer names
  int updateQueries = 0;

  LocalStore() {
    server.handle("/service/update2/crx", [this](const TestServer::Request& request) {
      TestServer::Reply reply;
      if (request.query.find("response=updatecheck") != std::string::npos) {
        ++updateQueries;
        reply.contentType = "text/xml";
        reply.body = "<?xml version=\"1.0\"?><gupdate>";
        for (const auto& [id, version] : offered)
          if (request.query.find(id) != std::string::npos)
            reply.body += "<app appid=\"" + id + "\"><updatecheck status=\"ok\" version=\"" + version + "\"/></app>";
        reply.body += "</gupdate>";
        return reply;
      }
      for (const auto& [id, package] : packages)
        if (request.query.find("id%3D" + id) != std::string::npos) {
          reply.contentType = "application/x-chrome-extension";
          reply.body = package;
          return reply;
        }
      reply.status = 404;
      return reply;
    });
  }
  // The address the "extensions.store" setting names.
  std::string service() const { return server.url("/service/update2/crx"); }
};

}  // namespace tolva::test
