import { defineConfig } from 'vite';
import react from '@vitejs/plugin-react';

// The build is embedded into the program as exactly four files: index.html,
// favicon.png, one script and one style sheet. Fonts and images are inlined,
// so the program never loads anything from elsewhere.
export default defineConfig({
  plugins: [react()],
  base: '/',
  build: {
    outDir: '../dist',
    assetsDir: 'assets',
    emptyOutDir: true,
    assetsInlineLimit: () => true,
    cssCodeSplit: false,
    modulePreload: false,
    sourcemap: false,
    rollupOptions: {
      output: {
        inlineDynamicImports: true,
        entryFileNames: 'assets/index-[hash].js',
        assetFileNames: 'assets/index-[hash][extname]',
      },
    },
  },
  server: { port: 5173, strictPort: true },
});
