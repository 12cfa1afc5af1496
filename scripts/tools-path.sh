# Sourced by the scripts after they set `here`: the Node.js that
# install-deps.sh puts under .tools/ (when the system's own is too old for
# the front end's tools) comes first on PATH.
orvanta_node_bin=$here/.tools/node/bin
if [ -x "$orvanta_node_bin/node" ]; then
  case ":$PATH:" in *":$orvanta_node_bin:"*) ;; *) export PATH="$orvanta_node_bin:$PATH" ;; esac
fi
# That Node.js trusts only the certificate authorities built into it, not the
# system's store (where a proxy that re-signs TLS has its CA): every node and
# npm the scripts start trusts the system's bundle too.
if [ -z "${NODE_EXTRA_CA_CERTS:-}" ]; then
  for orvanta_ca_bundle in /etc/ssl/certs/ca-certificates.crt /etc/pki/tls/certs/ca-bundle.crt; do
    if [ -s "$orvanta_ca_bundle" ]; then
      export NODE_EXTRA_CA_CERTS=$orvanta_ca_bundle
      break
    fi
  done
fi
# Tools that turn on Node.js's compile cache (TypeScript, Vite) keep it in
# TMPDIR, where it stays; it goes beside the project's own Node.js instead.
export NODE_COMPILE_CACHE=${NODE_COMPILE_CACHE:-$here/.tools/node-compile-cache}
