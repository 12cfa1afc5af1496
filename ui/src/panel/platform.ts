// How the window code tells macOS from other systems: the browser's
// user-agent text. (Stored-data defaults, the paste key and accelerator labels
// use the platform text instead.)

export function isMacUserAgent(userAgent: string = globalThis.navigator?.userAgent ?? ''): boolean {
  return userAgent.includes('Macintosh');
}
