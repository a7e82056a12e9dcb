// SPDX-License-Identifier: MIT
// Runs inside the module's factory, where the embedded WebAssembly is in scope
// as a data: URI. Emscripten 3.1.6 would hand that URI to fetch(); decoding it
// here keeps the page free of requests, from file:// as from any server.
Module['instantiateWasm'] = function (imports, receiveInstance) {
  WebAssembly.instantiate(tryParseAsDataURI(wasmBinaryFile), imports).then(function (output) {
    receiveInstance(output['instance'], output['module']);
  }, readyPromiseReject);
  return {};
};
