// The update check the panel runs once, 8 s after it starts. Stand-in until
// the update flow is in place: it checks nothing.
export async function checkForUpdates(): Promise<void> {}
