// A local update server for the end-to-end tests: HTTPS on 127.0.0.1 with a
// self-signed certificate made at test time (trusted by the program only
// through ORVANTA_UPDATE_CA_FILE), a fresh minisign key pair per run, and
// signed packages made from an installed program folder.
import { execFileSync } from 'node:child_process';
import crypto from 'node:crypto';
import fs from 'node:fs';
import https from 'node:https';
import path from 'node:path';

/** A self-signed certificate for 127.0.0.1: { key, cert, certFile }. */
export function makeCertificate(dir) {
  const keyFile = path.join(dir, 'server.key');
  const certFile = path.join(dir, 'server.crt');
  execFileSync(
    'openssl',
    ['req', '-x509', '-newkey', 'rsa:2048', '-nodes', '-keyout', keyFile, '-out', certFile, '-days', '1',
      '-subj', '/CN=127.0.0.1', '-addext', 'subjectAltName=IP:127.0.0.1'],
    { stdio: 'ignore' },
  );
  return { key: fs.readFileSync(keyFile), cert: fs.readFileSync(certFile), certFile };
}

const b64 = (bytes) => Buffer.from(bytes).toString('base64');

// The DER of an Ed25519 private key in PKCS #8 up to its 32-byte seed.
const ED25519_PKCS8_PREFIX = Buffer.from('302e020100300506032b657004220420', 'hex');

/** A fresh minisign key pair; the secret half lives only in this process. */
export function makeSigningKey() {
  // Made from a random seed rather than with generateKeyPairSync: Node 20
  // can deadlock when a collection during the export of a generated key
  // ends the generation job, which waits for the lock the export holds.
  const seed = crypto.randomBytes(32);
  const privateKey = crypto.createPrivateKey({
    key: Buffer.concat([ED25519_PKCS8_PREFIX, seed]),
    format: 'der',
    type: 'pkcs8',
  });
  const pk = crypto.createPublicKey(privateKey).export({ format: 'der', type: 'spki' }).subarray(-32);
  const id = crypto.randomBytes(8);
  const idText = Buffer.from(id).reverse().toString('hex').toUpperCase();
  const keyLine = b64(Buffer.concat([Buffer.from('Ed'), id, pk]));
  // The form the manifest and ORVANTA_UPDATE_PUBKEY hold: base64 of the key file.
  const setting = b64(`untrusted comment: minisign public key ${idText}\n${keyLine}\n`);
  return { id, privateKey, setting };
}

/**
 * The release record's "signature": base64 of a prehashed minisign signature
 * file whose trusted comment names the package's `version`, as
 * `minisign -S -m <file> -t "version:<version>"` writes it.
 */
export function signPackage(key, bytes, version, file = 'orvanta.tar.gz') {
  const digest = crypto.createHash('blake2b512').update(bytes).digest();
  const signature = crypto.sign(null, digest, key.privateKey);
  const trusted = `timestamp:${Math.floor(Date.now() / 1000)}\tfile:${file}\tversion:${version}`;
  const global = crypto.sign(null, Buffer.concat([signature, Buffer.from(trusted)]), key.privateKey);
  const text =
    'untrusted comment: signature from minisign secret key\n' +
    `${b64(Buffer.concat([Buffer.from('ED'), key.id, signature]))}\n` +
    `trusted comment: ${trusted}\n${b64(global)}\n`;
  return b64(text);
}

/** A tar.gz of a program folder's contents (names relative to it). */
export function packFolder(folder, out) {
  execFileSync('tar', ['-czf', out, '-C', folder, '.']);
  return fs.readFileSync(out);
}

/**
 * Serves GET /latest.json (the record set with `offer`, or a status) and
 * GET /orvanta.tar.gz (the package set with `offer`). `requests` lists the
 * paths asked for.
 */
export async function startUpdateServer({ key, cert }) {
  let record = null;
  let recordStatus = 200;
  let pkg = null;
  const requests = [];
  const server = https.createServer({ key, cert }, (req, res) => {
    requests.push(req.url);
    if (req.url === '/latest.json') {
      if (recordStatus !== 200 || !record) {
        res.writeHead(recordStatus === 200 ? 404 : recordStatus).end();
        return;
      }
      res.writeHead(200, { 'Content-Type': 'application/json' }).end(JSON.stringify(record));
    } else if (req.url === '/orvanta.tar.gz' && pkg) {
      res.writeHead(200, { 'Content-Type': 'application/octet-stream', 'Content-Length': pkg.length }).end(pkg);
    } else {
      res.writeHead(404).end();
    }
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const base = `https://127.0.0.1:${server.address().port}`;
  return {
    endpoint: `${base}/latest.json`,
    requests,
    /** Offers `version`; `bytes` is the package and `signature` its signature. */
    offer({ version, bytes = Buffer.from('no package'), signature = '' }) {
      pkg = bytes;
      recordStatus = 200;
      record = {
        version,
        notes: `Orvanta ${version}`,
        pub_date: new Date().toISOString(),
        platforms: { 'linux-x86_64': { url: `${base}/orvanta.tar.gz`, signature: signature || 'c2ln' } },
      };
    },
    answer(status) {
      recordStatus = status;
    },
    close: () =>
      new Promise((resolve) => {
        server.closeAllConnections();
        server.close(resolve);
      }),
  };
}
