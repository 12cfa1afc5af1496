# Sourced by the scripts after they set `here`: the Node.js that
# install-deps.sh puts under .tools/ (when the system's own is too old for
# the front end's tools) comes first on PATH.
orvanta_node_bin=$here/.tools/node/bin
if [ -x "$orvanta_node_bin/node" ]; then
  case ":$PATH:" in *":$orvanta_node_bin:"*) ;; *) export PATH="$orvanta_node_bin:$PATH" ;; esac
fi
