import { defineConfig } from 'vitest/config';
import react from '@vitejs/plugin-react';

export default defineConfig({
  plugins: [react()],
  test: {
    environment: 'jsdom',
    include: ['src/**/*.test.ts', 'src/**/*.test.tsx'],
    setupFiles: ['src/testSetup.ts'],
    // The panel's tests render all of it; on two loaded cores one takes
    // seconds, so the limit is generous.
    testTimeout: 30_000,
  },
});
